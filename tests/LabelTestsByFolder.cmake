# Run by ctest before the tests (a TEST_INCLUDE_FILES script, after the
# executable's own test discovery): gives each of the executable's tests the
# labels of the folder its source file is in.
#
# Set by the including file: MRV_LABELLED_EXECUTABLE (the test program, which
# answers --mrv_list_test_files), MRV_LABELLED_SOURCE_DIR (the folder the
# rules are relative to), MRV_LABELLED_BUILD_DIR (the folder the compiler
# ran in, for files named relative to it) and MRV_FOLDER_LABELS, a list of
# "path=labels" rules (a folder or a single file; labels separated by "+"),
# the most specific first; a test whose file no rule names gets the rule "*".

if(NOT EXISTS "${MRV_LABELLED_EXECUTABLE}")
    return()
endif()

execute_process(
    COMMAND "${MRV_LABELLED_EXECUTABLE}" --mrv_list_test_files
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE status
    ERROR_QUIET)
if(NOT status EQUAL 0)
    message(WARNING "${MRV_LABELLED_EXECUTABLE} did not list its tests; they carry no labels")
    return()
endif()

set(default_labels "")
foreach(rule IN LISTS MRV_FOLDER_LABELS)
    if(rule MATCHES "^\\*=(.*)$")
        set(default_labels "${CMAKE_MATCH_1}")
    endif()
endforeach()

string(REPLACE "\n" ";" lines "${listing}")
set(label_sets "")
foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([^\t]+)\t(.*)$")
        continue()
    endif()
    set(test_name "${CMAKE_MATCH_1}")
    set(file "${CMAKE_MATCH_2}")
    # ccache's base folder makes the compiler see paths relative to the
    # build folder, and the tests report their files that way.
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${MRV_LABELLED_BUILD_DIR}")
    file(RELATIVE_PATH file "${MRV_LABELLED_SOURCE_DIR}" "${file}")

    set(labels "${default_labels}")
    foreach(rule IN LISTS MRV_FOLDER_LABELS)
        if(rule MATCHES "^([^=]+)=(.*)$" AND NOT CMAKE_MATCH_1 STREQUAL "*")
            set(path "${CMAKE_MATCH_1}")
            set(rule_labels "${CMAKE_MATCH_2}")
            string(LENGTH "${path}/" prefix_length)
            string(SUBSTRING "${file}" 0 ${prefix_length} prefix)
            if(file STREQUAL path OR prefix STREQUAL "${path}/")
                set(labels "${rule_labels}")
                break()
            endif()
        endif()
    endforeach()

    if(labels STREQUAL "")
        continue()
    endif()
    string(MAKE_C_IDENTIFIER "${labels}" set_name)
    list(APPEND tests_${set_name} "${test_name}")
    set(labels_${set_name} "${labels}")
    list(APPEND label_sets "${set_name}")
endforeach()

list(REMOVE_DUPLICATES label_sets)
foreach(set_name IN LISTS label_sets)
    string(REPLACE "+" ";" labels "${labels_${set_name}}")
    set_tests_properties(${tests_${set_name}} PROPERTIES LABELS "${labels}")
endforeach()
