// The in-memory text screen: cells, cursor, line ends and region scrolling.
#include "services/screen/screen_model.h"

#include <algorithm>

namespace modscout {
namespace {

// Positions handed to MoveTo are 16-bit values, checked first against the
// byte range a screen position takes.
constexpr int kLargestCoordinate = 255;

}  // namespace

// cells_ is built from rows_ and columns_, so those two must stay declared before it in the class.
// Each size is raised separately: 10 by 132 becomes 25 by 132.
ScreenModel::ScreenModel(int rows, int columns)
    : rows_(std::max(rows, kStandardRows)),
      columns_(std::max(columns, kStandardColumns)),
      cells_(rows_, std::string(columns_, ' ')) {}

void ScreenModel::StartAt(int row, int column) {
  row_ = std::clamp(row, 1, rows_);
  column_ = std::clamp(column, 1, columns_);
  scroll_pending_ = row_ == rows_;
  if (scroll_pending_) row_ = rows_ - 1;
}

bool ScreenModel::IsValidPosition(int row, int column) const {
  if (row < 0 || row > kLargestCoordinate || column < 0 || column > kLargestCoordinate) {
    return false;
  }
  if (row == 0 || (row > rows_ - 1 && row != rows_)) return false;
  return column != 0 && column <= columns_;
}

void ScreenModel::SettlePendingScroll() {
  if (!scroll_pending_) return;
  // Cleared before the scroll, so later calls find nothing pending and the scroll happens once.
  scroll_pending_ = false;
  ScrollRegionUp();
}

void ScreenModel::ScrollRegionUp() {
  cells_.erase(cells_.begin());
  // After the erase the bottom line sits at index rows_ - 2 (23 on a 25-row screen), so inserting
  // the blank row there pushes it back to the last place.
  cells_.insert(cells_.begin() + (rows_ - 2), std::string(columns_, ' '));
  if (renderer_ != nullptr) renderer_->ScrollRegionUp();
}

void ScreenModel::Clear() {
  SettlePendingScroll();
  FlushRun();
  for (std::string& line : cells_) line.assign(columns_, ' ');
  row_ = 1;
  column_ = 1;
  if (renderer_ != nullptr) renderer_->Clear();
}

void ScreenModel::MoveTo(int row, int column) {
  SettlePendingScroll();
  // PutByte extends run_ without comparing positions, so a run left open across a cursor jump
  // would be drawn in the wrong place.
  FlushRun();
  row_ = row;
  column_ = column;
}

bool ScreenModel::EndsLineFirst(int column, int columns, size_t length) {
  constexpr size_t kLongTextLength = 256;  // always starts on a fresh line
  // Column 75 of 80 leaves 6 columns; the pending-wrap column 81 leaves 0, where an empty text
  // still fits.
  const int columns_left = columns - column + 1;
  return column != 1 && (static_cast<int>(length) > columns_left || length >= kLongTextLength);
}

void ScreenModel::ShowLine(std::string_view text) {
  SettlePendingScroll();
  if (EndsLineFirst(column_, columns_, text.size())) LineEnd();
  for (char byte : text) PutByte(byte);
  LineEnd();
}

void ScreenModel::WriteBytes(std::string_view bytes) {
  SettlePendingScroll();
  for (char byte : bytes) {
    if (byte == '\r') {
      FlushRun();
      column_ = 1;
    } else if (byte == '\n') {
      LineEnd();
    } else {
      PutByte(byte);
    }
  }
  FlushRun();
}

void ScreenModel::LineEnd() {
  SettlePendingScroll();
  FlushRun();
  column_ = 1;
  if (row_ < rows_ - 1) {
    ++row_;
    return;
  }
  // Rows R - 1 and R: the region moves up, the bottom line stays.
  ScrollRegionUp();
  row_ = rows_ - 1;
}

void ScreenModel::PutByte(char byte) {
  // A full row leaves the cursor at column W + 1 and wraps only when another byte comes. LineEnd
  // flushes the run first, so one run never spans two rows.
  if (column_ == columns_ + 1) LineEnd();
  cells_[row_ - 1][column_ - 1] = byte;
  if (run_.empty()) {
    run_row_ = row_;
    run_column_ = column_;
  }
  run_ += byte;
  ++column_;
}

void ScreenModel::FlushRun() {
  if (run_.empty()) return;
  if (renderer_ != nullptr) renderer_->Write(run_row_, run_column_, run_);
  run_.clear();
}

}  // namespace modscout
