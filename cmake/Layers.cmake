# The layers of the code: for each library folder, the folders its code may include and its CMake
# targets may link. One table, read by the layering test (cmake/CheckLayers.cmake) and shown in
# docs/DESIGN.md; a folder never uses one above or beside it.
# The folders around the code (tests/, bench/, fuzz/, support/) are no layers: no library the
# programs link comes from them.
set(WORTWISE_LAYERS numeric objects controls registry calc persist view win32 app tools)

set(WORTWISE_USES_numeric "")
set(WORTWISE_USES_objects numeric)
set(WORTWISE_USES_controls objects numeric)
set(WORTWISE_USES_registry numeric)
set(WORTWISE_USES_calc controls objects numeric)
set(WORTWISE_USES_persist registry controls objects numeric)
set(WORTWISE_USES_view controls objects numeric)
set(WORTWISE_USES_win32 controls objects numeric)
set(WORTWISE_USES_app view win32 calc persist registry controls objects numeric)
set(WORTWISE_USES_tools registry numeric)
