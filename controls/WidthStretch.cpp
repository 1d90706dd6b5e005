#include "controls/WidthStretch.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace wortwise {

namespace {

struct Span {
  int from = 0, to = 0;  // [from, to) of x
};

bool Stretches(const TControl& control) {
  return dynamic_cast<const TEdit*>(&control) != nullptr ||
         dynamic_cast<const TGroupBox*>(&control) != nullptr;
}

// The stretches of x the container's boxes cover, merged, in order.
std::vector<Span> Covered(const TWinControl& container) {
  std::vector<Span> spans;
  for (const TControl* child : container.Controls()) {
    if (Stretches(*child) && child->Width() > 0) {
      spans.push_back({child->Left(), child->Left() + child->Width()});
    }
  }
  std::sort(spans.begin(), spans.end(), [](Span a, Span b) { return a.from < b.from; });
  std::vector<Span> merged;
  for (const Span& span : spans) {
    if (!merged.empty() && span.from <= merged.back().to) {
      merged.back().to = std::max(merged.back().to, span.to);
    } else {
      merged.push_back(span);
    }
  }
  return merged;
}

// How far the point `x` of the layout moves: its share of the extra width, by how much of the
// covered width lies before it. Rounded, so that neighbours agree on a shared edge.
class TShift {
 public:
  TShift(std::vector<Span> covered, int extra) : covered_(std::move(covered)), extra_(extra) {
    for (const Span& span : covered_) total_ += span.to - span.from;
  }
  int At(int x) const {
    if (total_ <= 0 || extra_ == 0) return 0;
    long long before = 0;
    for (const Span& span : covered_) before += std::clamp(x, span.from, span.to) - span.from;
    return static_cast<int>(std::llround(double(extra_) * double(before) / double(total_)));
  }

 private:
  std::vector<Span> covered_;
  int extra_;
  long long total_ = 0;
};

bool SameRow(const TControl& a, const TControl& b) {
  return a.Top() < b.Top() + b.Height() && b.Top() < a.Top() + a.Height();
}

}  // namespace

TWidthStretch::TWidthStretch(const TWinControl& form, int extra_pixels)
    : extra_(std::max(0, extra_pixels)) {
  Lay(form, extra_);
}

TStretch TWidthStretch::Of(const TControl& control) const {
  auto it = stretches_.find(&control);
  return it != stretches_.end() ? it->second : TStretch{};
}

void TWidthStretch::Lay(const TWinControl& container, int extra) {
  const TShift shift(Covered(container), extra);
  for (const TControl* child : container.Controls()) {
    const int left = child->Left(), right = child->Left() + child->Width();
    TStretch stretch;
    if (Stretches(*child)) {
      stretch.move = shift.At(left);
      stretch.widen = shift.At(right) - stretch.move;
    } else {
      // A column's heading (or a label under a box) stays where it stands over the column: its
      // middle moves as that point of the box does. Any other label moves with its left edge.
      const int middle = left + child->Width() / 2;
      stretch.move = shift.At(left);
      for (const TControl* box : container.Controls()) {
        if (dynamic_cast<const TEdit*>(box) != nullptr && middle >= box->Left() &&
            middle < box->Left() + box->Width()) {
          stretch.move = shift.At(middle);
        }
      }
      // A label beside a box in its row follows the box's nearer edge.
      int nearest = -1;
      for (const TControl* box : container.Controls()) {
        if (dynamic_cast<const TEdit*>(box) == nullptr || !SameRow(*child, *box)) continue;
        const int box_left = box->Left(), box_right = box->Left() + box->Width();
        int gap = -1, edge = 0;
        if (right <= box_left) {
          gap = box_left - right;
          edge = box_left;
        } else if (left >= box_right) {
          gap = left - box_right;
          edge = box_right;
        }
        if (gap >= 0 && (nearest < 0 || gap < nearest)) {
          nearest = gap;
          stretch.move = shift.At(edge);
        }
      }
    }
    if (stretch != TStretch{}) stretches_[child] = stretch;
    if (const auto* inner = dynamic_cast<const TWinControl*>(child)) Lay(*inner, stretch.widen);
  }
}

}  // namespace wortwise
