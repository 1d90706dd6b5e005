# The harnesses: their sources and libraries, shared by the libFuzzer build (fuzz/CMakeLists.txt)
# and the replay of the committed corpora in the ordinary test run (tests/fuzz/CMakeLists.txt).
# The corpus of harness <name> is fuzz/corpus/<name>/.

set(WORTWISE_FUZZ_HARNESSES
  text_to_extended text_to_integer extended_to_text real48 item_fields property_text reg_import
  reg_store store_file)

set(_fuzz ${CMAKE_CURRENT_LIST_DIR})
set(WORTWISE_FUZZ_SOURCES_text_to_extended ${_fuzz}/TextToExtendedFuzz.cpp)
set(WORTWISE_FUZZ_LINKS_text_to_extended wortwise_numeric)
set(WORTWISE_FUZZ_SOURCES_text_to_integer ${_fuzz}/TextToIntegerFuzz.cpp)
set(WORTWISE_FUZZ_LINKS_text_to_integer wortwise_numeric)
set(WORTWISE_FUZZ_SOURCES_extended_to_text ${_fuzz}/ExtendedToTextFuzz.cpp)
set(WORTWISE_FUZZ_LINKS_extended_to_text wortwise_numeric)
set(WORTWISE_FUZZ_SOURCES_real48 ${_fuzz}/Real48Fuzz.cpp)
set(WORTWISE_FUZZ_LINKS_real48 wortwise_numeric)
set(WORTWISE_FUZZ_SOURCES_item_fields ${_fuzz}/ItemFieldsFuzz.cpp)
set(WORTWISE_FUZZ_LINKS_item_fields wortwise_persist)
set(WORTWISE_FUZZ_SOURCES_property_text ${_fuzz}/PropertyTextFuzz.cpp)
set(WORTWISE_FUZZ_LINKS_property_text wortwise_persist objects_fixture)
set(WORTWISE_FUZZ_SOURCES_reg_import ${_fuzz}/RegImportFuzz.cpp)
set(WORTWISE_FUZZ_LINKS_reg_import wortwise_regtext)
set(WORTWISE_FUZZ_SOURCES_reg_store ${_fuzz}/RegStoreFuzz.cpp)
set(WORTWISE_FUZZ_LINKS_reg_store wortwise_regtext wortwise_registry SQLite::SQLite3)
set(WORTWISE_FUZZ_SOURCES_store_file ${_fuzz}/StoreFileFuzz.cpp)
set(WORTWISE_FUZZ_LINKS_store_file wortwise_form SQLite::SQLite3)

find_package(SQLite3 REQUIRED)
# The classes publishing every property kind, shared with the property tests; built here too
# when the tests are not.
if(NOT TARGET objects_fixture)
  add_library(objects_fixture STATIC ${PROJECT_SOURCE_DIR}/tests/objects/Fixture.cpp)
  target_link_libraries(objects_fixture PUBLIC wortwise_objects)
endif()
