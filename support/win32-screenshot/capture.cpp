// Takes a picture of one top-level window, frame included, as the screen
// shows it, and writes it as a 24-bit BMP file.
//
//   capture.exe WINDOW-CLASS OUT.bmp [SECONDS [WIDTH [TABS]]]
//
// Waits up to SECONDS (default 60) for a visible window of that class, lets
// it paint, then copies its rectangle from the screen. WIDTH, when not 0, is
// the width the window is given first; TABS, the Tab keys posted one by one to
// the box with the focus first.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: capture WINDOW-CLASS OUT.bmp [SECONDS]\n");
    return 2;
  }
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 60;
  const int wanted_width = argc > 4 ? std::atoi(argv[4]) : 0;
  const int tabs = argc > 5 ? std::atoi(argv[5]) : 0;
  HWND window = nullptr;
  for (int i = 0; i < seconds * 10 && window == nullptr; ++i) {
    window = FindWindowA(argv[1], nullptr);
    if (window != nullptr && !IsWindowVisible(window)) window = nullptr;
    if (window == nullptr) Sleep(100);
  }
  if (window == nullptr) {
    std::fprintf(stderr, "capture: no window of class %s\n", argv[1]);
    return 1;
  }
  Sleep(1000);  // the start-up's paints and the labels made after the first one
  if (wanted_width > 0) {
    RECT now;
    GetWindowRect(window, &now);
    SetWindowPos(window, nullptr, 0, 0, wanted_width, now.bottom - now.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The box with the focus lives in the program's thread, which this one asks about.
  for (int i = 0; i < tabs; ++i) {
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread) ||
        thread.hwndFocus == nullptr) {
      break;
    }
    PostMessageA(thread.hwndFocus, WM_KEYDOWN, VK_TAB, 0x000F0001);
    PostMessageA(thread.hwndFocus, WM_KEYUP, VK_TAB, 0xC00F0001);
    Sleep(100);
  }
  // Paints are queued behind the start-up; a moment lets them all land.
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  Sleep(1000);

  RECT rect;
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up, as BMP files are
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  GdiFlush();
  SelectObject(memory, old);

  const DWORD stride = (DWORD(width) * 3 + 3) & ~3u;
  const DWORD image_size = stride * DWORD(height);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4d42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = file.bfOffBits + image_size;
  info.bmiHeader.biSizeImage = image_size;
  FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "capture: cannot write %s\n", argv[2]);
    return 1;
  }
  std::fwrite(&file, sizeof file, 1, out);
  std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
  std::fwrite(bits, 1, image_size, out);
  std::fclose(out);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return 0;
}
