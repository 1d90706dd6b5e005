#include "win32/BoxView.h"

#include <algorithm>
#include <string>

#include "controls/Controls.h"

namespace wortwise {

namespace {

// What the last paint showed, on the box itself: 2 with the cue, 1 without.
constexpr const char* kCueShown = "WortwiseMoreCue";
// The box lost the focus to another window than its own, and gets it back as that window
// comes back: it counts as focused meanwhile.
constexpr const char* kFocusAway = "WortwiseFocusAway";

HANDLE AsHandle(DWORD v) { return reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(v)); }
DWORD FromHandle(HANDLE h) { return static_cast<DWORD>(reinterpret_cast<UINT_PTR>(h)); }

// Paints the cue over the end of what shows, in the colours the box paints with: the parent
// is asked as the EDIT asks it, a read-only or disabled box as a static one. The character the
// edge cuts goes under the cue's background, so that no stray part of it reads as a digit.
void PaintCue(HWND box, HDC dc, const RECT& room, const std::wstring& text) {
  const LONG_PTR style = GetWindowLongPtrA(box, GWL_STYLE);
  const UINT colour_message =
      (style & ES_READONLY) || !IsWindowEnabled(box) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
  auto brush = reinterpret_cast<HBRUSH>(SendMessageA(
      GetParent(box), colour_message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(box)));
  if (brush == nullptr) brush = GetSysColorBrush(COLOR_WINDOW);
  const wchar_t ellipsis[] = L"\x2026";
  SIZE cue{};
  GetTextExtentPoint32W(dc, ellipsis, 1, &cue);
  const int cue_left = int(room.right - cue.cx);
  // What shows whole before the cue.
  int whole = 0;
  SIZE kept{};
  GetTextExtentExPointW(dc, text.data(), int(text.size()),
                        std::max(0, cue_left - 1 - int(room.left)), &whole, nullptr, &kept);
  SIZE shown{};
  GetTextExtentPoint32W(dc, text.data(), whole, &shown);
  RECT client;
  GetClientRect(box, &client);
  // Through the right margin too, which the EDIT paints text into.
  RECT mark{room.left + shown.cx, client.top, client.right, client.bottom};
  FillRect(dc, &mark, brush);
  SetBkMode(dc, TRANSPARENT);
  RECT at{cue_left, room.top, room.right, room.bottom};
  DrawTextW(dc, ellipsis, 1, &at, DT_SINGLELINE | DT_RIGHT | DT_TOP | DT_NOPREFIX | DT_NOCLIP);
}

void PaintOver(HWND box) {
  const int length = GetWindowTextLengthW(box);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(box, text.data(), length + 1)));
  RECT room{};
  SendMessageA(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&room));
  HDC dc = GetDC(box);
  HGDIOBJ old_font = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(box, WM_GETFONT, 0, 0)));
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.data(), int(text.size()), &extent);
  const bool focused = GetFocus() == box || GetPropA(box, kFocusAway) != nullptr;
  const bool cue = ShowsMoreCue(focused, int(extent.cx), int(room.right - room.left));
  SetPropA(box, kCueShown, AsHandle(cue ? 2 : 1));
  if (cue) PaintCue(box, dc, room, text);
  SelectObject(dc, old_font);
  ReleaseDC(box, dc);
}

}  // namespace

void ViewFromStart(HWND box) {
  SendMessageA(box, EM_SETSEL, 0, 0);
  SendMessageA(box, EM_SCROLLCARET, 0, 0);
}

LRESULT BoxViewProc(HWND box, UINT message, WPARAM w, LPARAM l, WNDPROC edit_proc) {
  switch (message) {
    case WM_KILLFOCUS: {
      const LRESULT result = CallWindowProcA(edit_proc, box, message, w, l);
      const auto to = reinterpret_cast<HWND>(w);
      if (to != nullptr && GetAncestor(to, GA_ROOT) == GetAncestor(box, GA_ROOT)) {
        if (ViewReturnsToStart(TBoxMoment::kLeft)) ViewFromStart(box);
      } else {
        SetPropA(box, kFocusAway, AsHandle(1));
      }
      InvalidateRect(box, nullptr, FALSE);
      return result;
    }
    case WM_SETFOCUS:
      RemovePropA(box, kFocusAway);
      break;
    case WM_PAINT: {
      const LRESULT result = CallWindowProcA(edit_proc, box, message, w, l);
      PaintOver(box);
      return result;
    }
    case WM_NCDESTROY:
      RemovePropA(box, kCueShown);
      RemovePropA(box, kFocusAway);
      break;
    default:
      break;
  }
  return CallWindowProcA(edit_proc, box, message, w, l);
}

bool ShowedMoreCue(HWND box) { return FromHandle(GetPropA(box, kCueShown)) == 2; }

namespace {

bool IsClass(HWND hwnd, const char* name) {
  char class_name[16] = {};
  GetClassNameA(hwnd, class_name, sizeof class_name);
  return lstrcmpiA(class_name, name) == 0;
}

BOOL CALLBACK PutLabelBehind(HWND label, LPARAM) {
  if (!IsClass(label, "Static")) return TRUE;
  RECT own;
  GetWindowRect(label, &own);
  if (IsRectEmpty(&own)) return TRUE;
  for (HWND sibling = GetWindow(label, GW_HWNDFIRST); sibling != nullptr;
       sibling = GetWindow(sibling, GW_HWNDNEXT)) {
    if (!IsClass(sibling, "Button") ||
        (GetWindowLongPtrA(sibling, GWL_STYLE) & BS_TYPEMASK) != BS_GROUPBOX) {
      continue;
    }
    RECT frame, shared;
    GetWindowRect(sibling, &frame);
    if (!IntersectRect(&shared, &own, &frame)) continue;
    SetWindowLongPtrA(label, GWL_STYLE, GetWindowLongPtrA(label, GWL_STYLE) | WS_CLIPSIBLINGS);
    SetWindowPos(label, HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    break;
  }
  return TRUE;
}

}  // namespace

void LabelsBehindFrames(HWND window) { EnumChildWindows(window, &PutLabelBehind, 0); }

}  // namespace wortwise
