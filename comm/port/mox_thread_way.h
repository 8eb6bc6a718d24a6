#pragma once
#include <exception>
#include <string>

#include "comm/config/comm_config.h"
#include "comm/driver/emox.h"
#include "comm/port/mox_thread.h"
#include "comm/status/port_status.h"
#include "platform/tick.h"

// The worker's way of carrying out a request (local link or server exchange); only the worker
// uses it.
class TMoxThread::Way {
 public:
  explicit Way(TMoxThread& worker) : worker_(worker) {}
  virtual ~Way() = default;
  Way(const Way&) = delete;
  Way& operator=(const Way&) = delete;

  // Carries out the pack's command: the result of the request.
  virtual int Carry(TMoxDataPack& pack) = 0;
  // How long the idle worker may sleep, and what it does when it wakes.
  virtual std::uint32_t IdleWaitMs() const { return platform::kInfinite; }
  virtual void Idle() {}

 protected:
  // Runs a command; an exception still ends in a result, its catalog id.
  template <class Command>
  static int RunCommand(Command&& command) {
    try {
      return command();
    } catch (const EMox& failure) {
      return StatusOfException(failure);
    } catch (const std::exception&) {
      return kMoxNotProcessed;
    }
  }
  // Reading, writing and checking a configuration: the same on both ways, each with its own
  // load and live configuration.
  int ExecuteConfigCommand(TMoxDataPack& pack);
  virtual StatusCode LoadConfig(const std::string& path, TCommConfig& config) = 0;
  virtual const TCommConfig& LiveConfig() const = 0;

  TMoxThread& worker_;
};
