# JUCE's VST2 client and host code include the VST2 interface as
# pluginterfaces/vst2.x/aeffect.h and aeffectx.h. We build against Debian's
# FST headers instead: this writes a small include folder into the build tree
# that maps those two names onto a copy of fst.h.
#
# The copy differs from FST in four places. First, FST declares
# VstSpeakerArrangement::speakers[] as a flexible array, while JUCE's VST2
# hosting code sizes the struct for 8 built-in speakers, so hosting through the
# unpatched header writes past the allocation. Giving the array 8 entries keeps
# every other member where it was. Second, the output pin flags get values
# (see below). Third, so do the opcodes the wrapper needs that FST leaves
# unnumbered. Fourth, the pin properties get their reserved tail.

include("${CMAKE_CURRENT_LIST_DIR}/WriteIfChanged.cmake")

function(mrv_make_vst2_interface_shim out_dir)
    find_path(FST_INCLUDE_DIR pluginterfaces/fst/fst.h REQUIRED)
    set(fst_header "${FST_INCLUDE_DIR}/pluginterfaces/fst/fst.h")
    file(READ "${fst_header}" fst_text)

    string(FIND "${fst_text}" "t_fstSpeakerProperties speakers[];" pos)
    if(pos EQUAL -1)
        message(FATAL_ERROR "fst.h no longer declares speakers[] as expected; check the VST2 shim")
    endif()
    string(REPLACE "t_fstSpeakerProperties speakers[];"
                   "t_fstSpeakerProperties speakers[8]; /* sized as JUCE's host code expects */"
                   fst_text "${fst_text}")

    # FST leaves the output pin flags at 0, so a host would see every output
    # as a mono pin of its own. They get their usual values, which is what
    # makes a host pair the main output and the dry organ into two stereo buses.
    foreach(pin_flag "PinIsActive=1" "PinIsStereo=2" "PinUseSpeaker=4")
        string(REPLACE "=" ";" pin_flag "${pin_flag}")
        list(GET pin_flag 0 flag_name)
        list(GET pin_flag 1 flag_value)
        string(FIND "${fst_text}" "FST_FLAG_UNKNOWN(${flag_name})" pos)
        if(pos EQUAL -1)
            message(FATAL_ERROR "fst.h no longer declares ${flag_name} as expected; check the VST2 shim")
        endif()
        string(REPLACE "FST_FLAG_UNKNOWN(${flag_name})" "kVst${flag_name} = ${flag_value}" fst_text "${fst_text}")
    endforeach()

    # FST leaves some of the opcodes the framework's VST2 wrapper answers
    # unnumbered (it gives each a value no host sends), so the wrapper's case
    # labels never match: the host's MIDI channel queries, its bypass switch
    # and its tail query went unanswered. The same holds for two calls the
    # wrapper makes to the host: a changed latency (initial delay) and a
    # changed display (program names). They get their usual numbers.
    foreach(opcode "EFFECT_OPCODE_UNKNOWN(SetBypass)=FST_EFFECT_OPCODE(SetBypass, 44)"
                   "EFFECT_OPCODE_UNKNOWN(GetTailSize)=FST_EFFECT_OPCODE(GetTailSize, 52)"
                   "EFFECT_OPCODE_UNKNOWN(GetNumMidiInputChannels)=FST_EFFECT_OPCODE(GetNumMidiInputChannels, 78)"
                   "EFFECT_OPCODE_UNKNOWN(GetNumMidiOutputChannels)=FST_EFFECT_OPCODE(GetNumMidiOutputChannels, 79)"
                   "HOST_OPCODE_UNKNOWN(IOChanged)=FST_HOST_OPCODE(IOChanged, 13)"
                   "HOST_OPCODE_UNKNOWN(UpdateDisplay)=FST_HOST_OPCODE(UpdateDisplay, 42)")
        string(REPLACE "=" ";" opcode "${opcode}")
        list(GET opcode 0 unnumbered)
        list(GET opcode 1 numbered)
        string(FIND "${fst_text}" "FST_${unnumbered}" pos)
        if(pos EQUAL -1)
            message(FATAL_ERROR "fst.h no longer declares FST_${unnumbered} as expected; check the VST2 shim")
        endif()
        string(REPLACE "FST_${unnumbered}" "${numbered}" fst_text "${fst_text}")
    endforeach()

    # FST's pin properties end at the short label, 80 bytes; the usual layout
    # has 48 reserved bytes after it, 128 in all. JUCE's VST2 client writes a
    # terminating zero one byte past the 8-character short label ("MRV-II L"),
    # which lands in those reserved bytes, and past the end of a host's
    # 80-byte struct. Our host tests allocate the usual size.
    set(pin_tail "  char shortLabel[8];\n} FST_UNKNOWN(t_fstPinProperties);")
    string(FIND "${fst_text}" "${pin_tail}" pos)
    if(pos EQUAL -1)
        message(FATAL_ERROR "fst.h no longer declares the pin properties as expected; check the VST2 shim")
    endif()
    string(REPLACE "${pin_tail}"
                   "  char shortLabel[8];\n  char future[48]; /* reserved, as in the usual 128-byte layout */\n} FST_UNKNOWN(t_fstPinProperties);"
                   fst_text "${fst_text}")

    # FST flags its own undocumented constants with #warning; they are FST's
    # notes to itself, not problems of this build.
    string(REGEX REPLACE "\n# *warning [^\n]*" "\n" fst_text "${fst_text}")

    set(shim_dir "${out_dir}/pluginterfaces/vst2.x")
    file(MAKE_DIRECTORY "${shim_dir}")
    mrv_write_if_changed("${shim_dir}/fst.h" "${fst_text}")

    set(forward "#pragma once\n#define FST2VST 1\n#ifndef FST_DONT_DEPRECATE_UNKNOWN\n #define FST_DONT_DEPRECATE_UNKNOWN 1\n#endif\n#include \"fst.h\"\n")
    mrv_write_if_changed("${shim_dir}/aeffect.h" "${forward}")
    mrv_write_if_changed("${shim_dir}/aeffectx.h" "${forward}")

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${fst_header}")
endfunction()
