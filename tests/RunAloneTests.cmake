# Run by ctest before the tests (a TEST_INCLUDE_FILES script, after the test
# programs' own discovery, which leaves each program's test names in
# <program>_TESTS): the tests that drag with the X server's pointer, type on
# its keyboard or read a window's pixels back from the server run with no
# other test at once. With several tests sharing one X server, another test's
# window can stand over theirs, and a drag, the keys or a capture then land on
# it (seen with 5 jobs on 2 cores).

set(MRV_RUN_ALONE_PATTERNS
    "^TylTableList\\.AHeldRowDragsToWhereItIsReleased$"
    "^ProgramPage\\.ADraggedRowIsDrawnInItsNewPlaceAtOnce$"
    "PluginHost\\.AKnobTurnedInItsEditorChangesTheHostParameter/"
    "PluginHost\\.EveryDrawbarIsDrawnInTheHostedEditor/"
    "HostedEditorGestures\\.ADrawbarDraggedWithTheMouseIsOneGestureAtTheHost/"
    "^StandaloneApplication\\.AScriptTypedJustBeforeTheEndIsBackMarkedAtTheNextStart$"
    "^StandaloneApplication\\.AQuitOnAFullDiskAsksOrSaysWhichScriptsAreLost$"
    "^StandaloneApplication\\.TheLastInstanceToQuitKeepsTheScriptsTheOtherKept$")

foreach(name IN LISTS mrv_tests_TESTS mrv_plugin_host_tests_TESTS)
    foreach(pattern IN LISTS MRV_RUN_ALONE_PATTERNS)
        if(name MATCHES "${pattern}")
            set_tests_properties("${name}" PROPERTIES RUN_SERIAL TRUE)
            break()
        endif()
    endforeach()
endforeach()
