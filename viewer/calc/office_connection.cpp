#include "viewer/calc/office_connection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/CloseVetoException.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <osl/file.hxx>
#include <rtl/bootstrap.hxx>
#include <rtl/digest.h>
#include <rtl/ustring.hxx>

#include "platform/child_process.h"
#include "platform/end_request.h"
#include "platform/files.h"
#include "platform/tick.h"
#include "viewer/calc/office_profile.h"
#include "viewer/calc/uno_text.h"

using namespace css;
using rtl::OString;
using rtl::OUString;
using uno_text::FileUrl;
using uno_text::Ou;
using uno_text::Utf8;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

std::string DefaultOfficeProgramFolder() { return K7T_OFFICE_PROGRAM_DIR; }

namespace {

// The UNO runtime of this process, made once: its type and service registries come from the
// office installation (URE_BOOTSTRAP when set, otherwise the office's fundamentalrc).
Reference<uno::XComponentContext> LocalContext() {
  static std::mutex mutex;
  static Reference<uno::XComponentContext> context;
  std::lock_guard<std::mutex> lock(mutex);
  if (!context.is()) {
    if (std::getenv("URE_BOOTSTRAP") == nullptr) {
      rtl::Bootstrap::set("URE_BOOTSTRAP", "vnd.sun.star.pathname:" + Ou(DefaultOfficeProgramFolder() + "/fundamentalrc"));
    }
    context = cppu::defaultBootstrap_InitialComponentContext();
  }
  return context;
}

// The program that the office's launcher runs: the office's own process.
constexpr char kOfficeProcessName[] = "soffice.bin";

// Names of what an office of this program leaves, each with the id of the process that
// started it, so that what a dead run left can be told from what a running one uses.
constexpr char kPrivateFolderPrefix[] = "k7t-office-";
constexpr char kPipePrefix[] = "k7t_calc_";

std::string UniquePipeName() {
  static std::atomic<unsigned> counter{0};
  return kPipePrefix + std::to_string(getpid()) + "_" + std::to_string(++counter) + "_" +
         std::to_string(platform::TickCount());
}

// The process id after `prefix` in `name` ("<prefix><pid><separator>..."); 0 when none.
pid_t OwnerOf(const std::string& name, const std::string& prefix, char separator) {
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  const auto end = name.find(separator, prefix.size());
  if (end == std::string::npos || end == prefix.size()) return 0;
  const std::string digits = name.substr(prefix.size(), end - prefix.size());
  if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return 0;
  return static_cast<pid_t>(std::stol(digits));
}

bool LeftByDeadRun(pid_t owner) { return owner > 0 && owner != getpid() && !platform::ProcessRunning(owner); }

const char* const kPipeFolders[] = {"/tmp/", "/var/tmp/"};

std::string PipeFilePrefix() { return "OSL_PIPE_" + std::to_string(getuid()) + "_"; }

// The office's named pipes are sockets in the temporary folder; an office that was killed
// leaves them behind. Ours are named after the pipe name and the profile's URL (its single
// instance pipe: the MD5 of the URL's UTF-16 text, bytes in hex without leading zeros).
std::vector<std::string> OfficePipeNames(const std::string& pipeName, const OUString& profileUrl) {
  sal_uInt8 digest[RTL_DIGEST_LENGTH_MD5];
  rtl_digest_MD5(profileUrl.getStr(), static_cast<sal_uInt32>(profileUrl.getLength() * sizeof(sal_Unicode)),
                 digest, sizeof digest);
  std::string hex;
  char part[4];
  for (sal_uInt8 b : digest) {
    std::snprintf(part, sizeof part, "%x", b);
    hex += part;
  }
  std::vector<std::string> paths;
  const std::string prefix = PipeFilePrefix();
  for (const char* dir : kPipeFolders) {
    if (!pipeName.empty()) paths.push_back(dir + prefix + pipeName);
    paths.push_back(dir + prefix + "SingleOfficeIPC_" + hex);
  }
  return paths;
}

// The layout of an office's private folder.
std::string ProfileFolder(const std::string& privateFolder) { return privateFolder + "/profile"; }
std::string SaveFolderOf(const std::string& privateFolder) { return privateFolder + "/save"; }
std::string TempFolderOf(const std::string& privateFolder) { return privateFolder + "/tmp"; }

// The first line of an office's message, without the places in its source code.
std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (auto at = line.find(" at /"); at != std::string::npos) line.resize(at);
  constexpr std::size_t kMost = 300;
  if (line.size() > kMost) line.resize(kMost);
  return line;
}

}  // namespace

OfficeConnection::OfficeConnection()
    : watchdog_([this] { platform::KillChildProcessGroup(pidForWatchdog_.load()); }, platform::ProcessEndRequested) {}

OfficeConnection::~OfficeConnection() {
  try {
    Quit();
  } catch (...) {
  }
}

void OfficeConnection::RemoveLeftoversOfDeadRuns() {
  static std::once_flag once;
  std::call_once(once, [] {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (!ec) {
      for (const auto& entry : fs::directory_iterator(temp, ec)) {
        const std::string folder = entry.path().string();
        struct stat st {};
        if (!LeftByDeadRun(OwnerOf(entry.path().filename().string(), kPrivateFolderPrefix, '-')) ||
            ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
          continue;
        }
        for (const std::string& pipe : OfficePipeNames(std::string(), FileUrl(ProfileFolder(folder)))) {
          platform::DeleteFile(pipe);
        }
        std::error_code removeError;
        fs::remove_all(folder, removeError);
      }
    }
    const std::string prefix = PipeFilePrefix() + kPipePrefix;
    for (const char* dir : kPipeFolders) {
      for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (LeftByDeadRun(OwnerOf(entry.path().filename().string(), prefix, '_'))) {
          platform::DeleteFile(entry.path().string());
        }
      }
    }
  });
}

bool OfficeConnection::Start(const std::string& officeProgram, const OfficeLimits& limits) {
  if (alive_ || pid_ != 0) return false;
  limits_ = limits;
  privateFolder_ = platform::CreatePrivateTempFolder(kPrivateFolderPrefix + std::to_string(getpid()) + "-");
  if (privateFolder_.empty()) return false;
  const std::string profileFolder = ProfileFolder(privateFolder_);
  if (!WriteOfficeProfile(profileFolder, DefaultOfficeProgramFolder()) ||
      platform::CreateDirectory(SaveFolderOf(privateFolder_)) != 0 ||
      platform::CreateDirectory(TempFolderOf(privateFolder_)) != 0) {
    End();
    return false;
  }
  const std::string pipeName = UniquePipeName();
  const OUString profileUrl = FileUrl(profileFolder);
  pipeFiles_ = OfficePipeNames(pipeName, profileUrl);
  std::vector<std::string> argv = {
      officeProgram,
      "-env:UserInstallation=" + Utf8(profileUrl),
      "--headless",
      "--invisible",
      "--norestore",
      "--nologo",
      "--nodefault",
      "--nolockcheck",
      "--accept=pipe,name=" + pipeName + ";urp;",
  };
  platform::IgnoreBrokenPipes();
  // Its temporary files go into the private folder too, and with it when the office ends.
  pid_t pid = platform::StartChildProcess(argv, {"TMPDIR=" + TempFolderOf(privateFolder_)});
  if (pid <= 0) {
    End();
    return false;
  }
  pid_ = pid;
  pidForWatchdog_ = pid;
  alive_ = true;
  guard_.Start(pid);
  if (!Connect(pipeName)) {
    End();
    return false;
  }
  // The launcher runs the office as a process of its own, which is what dies when the office
  // crashes; the launcher notices only later. Without such a process the launcher is the office.
  const pid_t office = platform::FindGroupProcess(pid_, kOfficeProcessName);
  office_ = platform::ProcessWatch(office > 0 ? office : pid_);
  if (!office_.Running()) {
    End();
    return false;
  }
  saveFolder_ = SaveFolderOf(privateFolder_);
  return true;
}

bool OfficeConnection::Connect(const std::string& pipeName) {
  Reference<uno::XComponentContext> local;
  try {
    local = LocalContext();
  } catch (const uno::Exception&) {
    return false;
  }
  if (!local.is()) return false;
  const OUString url =
      Ou("uno:pipe,name=" + pipeName + ";urp;StarOffice.ComponentContext");
  // The office takes a few seconds to open its pipe: retry until it answers, it dies, or the
  // start limit runs out (then the watchdog ends it and the last attempt fails).
  const std::uint32_t started = platform::TickCount();
  watchdog_.Arm(limits_.startMs, limits_.callMs);
  bool connected = false;
  while (!connected && ProcessRunning() && platform::TicksSince(started) < limits_.startMs &&
         !platform::ProcessEndRequested()) {
    try {
      Reference<bridge::XUnoUrlResolver> resolver = bridge::UnoUrlResolver::create(local);
      Reference<uno::XComponentContext> remote(resolver->resolve(url), UNO_QUERY_THROW);
      desktop_ = frame::Desktop::create(remote);
      context_ = remote;
      connected = desktop_.is();
    } catch (const connection::NoConnectException&) {
      platform::SleepMs(20);
    } catch (const uno::Exception&) {
      break;
    }
  }
  bool expired = watchdog_.Disarm();
  return connected && !expired && ProcessRunning();
}

bool OfficeConnection::ProcessRunning() const {
  return office_.Pid() > 0 ? office_.Running() : platform::ChildIsRunning(pid_);
}

bool OfficeConnection::Answers() {
  try {
    return context_.is() && context_->getServiceManager().is();
  } catch (const uno::Exception&) {
    return false;
  }
}

void OfficeConnection::NoteError(const OUString& message) { lastError_ = FirstLine(Utf8(message)); }

void OfficeConnection::Quit() {
  if (alive_) {
    // Close what is open without saving, then end the office. Its end may cut the reply to
    // terminate(), so a failure of that call counts for nothing: the process decides.
    Call(limits_.quitMs, [this] {
      Reference<container::XEnumerationAccess> access(desktop_->getComponents(), UNO_QUERY);
      if (access.is()) {
        Reference<container::XEnumeration> e = access->createEnumeration();
        while (e.is() && e->hasMoreElements()) {
          Reference<util::XCloseable> doc(e->nextElement(), UNO_QUERY);
          if (!doc.is()) continue;
          try {
            doc->close(true);
          } catch (const util::CloseVetoException&) {
            Reference<lang::XComponent>(doc, UNO_QUERY_THROW)->dispose();
          }
        }
      }
    });
    if (alive_) {
      watchdog_.Arm(limits_.quitMs);
      try {
        desktop_->terminate();
      } catch (const uno::Exception&) {
      }
      watchdog_.Disarm();
      platform::WaitChildExit(pid_, limits_.quitMs);
    }
  }
  End();
}

void OfficeConnection::End() {
  alive_ = false;
  desktop_.clear();
  context_.clear();
  office_ = platform::ProcessWatch();
  if (pid_ > 0) {
    platform::EndChildProcess(pid_);
    pid_ = 0;
  }
  guard_.Release();
  pidForWatchdog_ = 0;
  saveFolder_.clear();
  for (const std::string& pipe : pipeFiles_) {
    platform::DeleteFile(pipe);  // usually gone already
  }
  pipeFiles_.clear();
  if (!privateFolder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(privateFolder_, ec);
    privateFolder_.clear();
  }
}
