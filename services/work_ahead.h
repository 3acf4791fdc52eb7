// Work on every file a list names, done on worker threads ahead of the
// program, which takes it in the list's order. The program still opens
// each file in its turn, and takes what was made of it only when it opened
// that very file, unchanged since it was read; otherwise it does the work
// itself.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

#include "services/text.h"
#include "services/work_product.h"

namespace modscout {

class OrderedWork;

class WorkAhead {
 public:
  // The list's names in order, given on the program's thread; false when
  // none is left.
  using NextName = std::function<bool(Text& name)>;

  WorkAhead(FileWork work, NextName next_name);
  ~WorkAhead();
  WorkAhead(const WorkAhead&) = delete;
  WorkAhead& operator=(const WorkAhead&) = delete;

  // The next name of the list; false when it is used up.
  bool Next(Text& name);
  // What the work made of the file of the name Next gave last, when the
  // file now open for input on `channel` is that very file as it was read;
  // otherwise nullptr.
  std::unique_ptr<WorkProduct> TakeFor(int channel);

 private:
  NextName next_name_;
  std::unique_ptr<OrderedWork> ordered_;
  std::deque<Text> names_;  // given to the work, not yet to the program
  bool names_ended_ = false;
  bool taken_ = true;  // the work of the name given last was taken
};

}  // namespace modscout
