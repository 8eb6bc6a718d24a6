#pragma once
#include <string>
#include <vector>

#include "shared/catalog_messages.h"

// The person at the screen, as the program's cores reach it: they ask and tell through this and
// never show a box themselves. The forms answer with the catalog's message boxes (BoxOperator),
// the unattended viewer without any, tests from a script.
class OperatorPort {
 public:
  virtual ~OperatorPort() = default;

  // The question of catalog text `id` in a box of the text's own kind, or of `kind` when one is
  // given; the answer (mrYes, mrNo, mrCancel, ...). `args` fill the text's conversions in order;
  // for a text without conversions they only say what the question is about (for an operator
  // that writes it down).
  virtual MessageResult Ask(int id, const std::vector<std::string>& args = {}, int kind = mkNone) = 0;
  // A failure or a notice of catalog text `id`, with nothing to answer; `args` as for Ask.
  virtual void Tell(int id, const std::vector<std::string>& args = {}) = 0;
  // A failure told apart from the catalog's boxes: the text of `id` in an error box of its own
  // caption.
  virtual void TellApart(int id, const std::string& caption) = 0;
};
