// What an output may replace, and what access the file it writes gets.
#pragma once

#include <string_view>

namespace modscout {

struct OutputRules {
  // An existing file is replaced only when it is the program's own: empty,
  // beginning with these bytes, or a start of them (one cut short). Empty:
  // any file is replaced.
  std::string_view own_start;
  // What such a file is called in the user's note of one refused.
  std::string_view own_kind;
  // The file gets the read and write permissions of the file open on this
  // input channel, under the umask: a new one is made so, an existing one of
  // this user's is narrowed to them. 0: a new file gets ordinary permissions.
  int access_of_channel = 0;
};

}  // namespace modscout
