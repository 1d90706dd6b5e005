#pragma once

#include <map>

#include "controls/Controls.h"

namespace wortwise {

// How much farther right a control stands, and how much wider it is, in a window made wider
// than its layout; in pixels.
struct TStretch {
  int move = 0;
  int widen = 0;
  friend bool operator==(const TStretch&, const TStretch&) = default;
};

// Where the controls of a form stand when its window is wider than the layout: the extra width
// goes to the boxes, so that a figure cut in a narrow box can be shown whole. In each container
// (the form, a group box) the stretch falls on the stretches of x the container's edit and group
// boxes cover, in proportion to their design widths, and the gaps between them keep theirs. So
// boxes that stand in one column stay in line, each row's boxes share the extra width in
// proportion to their widths, and a group box grows by what its own boxes grow. A label keeps
// its width: beside a box in its row it keeps its distance to that box's nearer edge; over or
// under a column of boxes (a heading) its middle moves with the point of the column under it;
// any other moves with its left edge. Taller, nothing
// moves. With no extra width every control stands where the layout puts it.
//
// Pixels are the window's: the layout scaled for the screen (`scaled`), as both windows scale
// it; the stretch of a point depends only on the share of the boxes' design widths before it.
class TWidthStretch {
 public:
  TWidthStretch() = default;
  TWidthStretch(const TWinControl& form, int extra_pixels);

  int Extra() const { return extra_; }
  // The stretch of a control of the form; none for one it does not know.
  TStretch Of(const TControl& control) const;

 private:
  void Lay(const TWinControl& container, int extra);

  int extra_ = 0;
  std::map<const TControl*, TStretch> stretches_;
};

}  // namespace wortwise
