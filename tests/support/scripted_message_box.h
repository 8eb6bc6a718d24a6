#pragma once
#include <deque>
#include <string>
#include <vector>

// Stands in for the user at message boxes: records every box and answers from a script.
// Installed for the lifetime of the object; unscripted boxes are answered with OK (1).
class ScriptedMessageBox {
 public:
  struct Shown {
    std::string text;
    std::string caption;
    unsigned style;
  };

  ScriptedMessageBox();
  ~ScriptedMessageBox();

  void Answer(int winId) { answers_.push_back(winId); }
  const std::vector<Shown>& Boxes() const { return shown_; }
  // The texts of the boxes shown, in order.
  std::vector<std::string> Texts() const;

 private:
  std::deque<int> answers_;
  std::vector<Shown> shown_;
};
