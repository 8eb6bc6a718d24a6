/*
 * Computes the communication test's failure shares, both as numbers and as two-decimal text, reads
 * a station number from a list entry, steps the test frame length, and keeps one set of logged
 * results for the whole program run.
 */
#include "extractor/core/com_test_run.h"

#include <cstdio>

#include "shared/int_text.h"

namespace extractor {

void TComTestStats::UpdatePercentages() {
  // With nothing sent the share stays 0 rather than dividing by zero; 1 failure of 8 frames gives
  // 12.5.
  sendPercent = sent > 0 ? static_cast<float>(sendFailures) / static_cast<float>(sent) * 100.0f : 0.0f;
  receivePercent =
      received > 0 ? static_cast<float>(receiveFailures) / static_cast<float>(received) * 100.0f : 0.0f;
}

std::string FailurePercentText(int failures, int frames) {
  if (frames <= 0) return {};
  float percent = static_cast<float>(failures) / static_cast<float>(frames) * 100.0f;
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", 2, static_cast<double>(percent));
  return text;
}

int StationOfEntry(const std::string& entry) {
  std::size_t blank = entry.find(' ');
  if (blank == std::string::npos) return kNoStation;
  // Text that is no number yields -1, which is reported as kNoStation just like a negative one.
  int station = StrToIntDef(entry.substr(blank + 1), -1);
  return station < 0 ? kNoStation : station;
}

int NextFrameLength(const std::string& lengthText, const std::string& stepText) {
  int length = StrToIntDef(lengthText, -1);
  if (length < 1) length = 1;
  if (length > kMaxTestFrame) length = kMaxTestFrame;
  int step = StrToIntDef(stepText, -1);
  if (step > 0) {
    long long sum = static_cast<long long>(length) + step;
    // A step past the top starts again at 1: a length of 240 with a step of 20 sums to 260, which
    // becomes 1.
    length = sum < 1 ? kMaxTestFrame : sum > kMaxTestFrame ? 1 : static_cast<int>(sum);
  }
  return length;
}

TLoggedResults& LoggedTestResults() {
  // A function-local static, so every caller shares the same results.
  static TLoggedResults results;
  return results;
}

}  // namespace extractor
