#pragma once

// The host's compatibility query of VST3 (since SDK 3.7.5): a host that finds
// a class of category "Plugin Compatibility Class" in the factory creates it,
// asks for this interface and reads which older plug-ins the factory's
// classes replace, as UTF-8 JSON written into a stream.
//
// The framework's copy of the SDK (3.7.2) predates the interface, so it is
// declared here from its published description: the VST3 SDK documentation's
// class reference of IPluginCompatibility (pluginterfaces/base/
// iplugincompatibility.h, "getCompatibilityJSON (IBStream* stream)") and its
// page "[3.7.5] Module Info and Plug-in Compatibility", with the interface id
// published there, 4AFD4B6A-35D7C240-A5C31414-FB7D15E6. The vtable is
// FUnknown's three methods followed by the one below, as there.
//
// Our own namespace keeps it apart from the SDK's declaration should a later
// copy of the SDK bring one.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
#pragma GCC diagnostic ignored "-Wextra"
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
#pragma GCC diagnostic pop

namespace Vst3Glue
{
    // The category a host looks for (the SDK's kPluginCompatibilityClass).
    inline constexpr const char* pluginCompatibilityCategory = "Plugin Compatibility Class";

    inline const Steinberg::TUID pluginCompatibilityInterfaceId = INLINE_UID (0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6);

    class IPluginCompatibility : public Steinberg::FUnknown
    {
    public:
        // Writes the JSON (an array of { "New": class id, "Old": [ ids ] }
        // records) into stream.
        virtual Steinberg::tresult PLUGIN_API getCompatibilityJSON (Steinberg::IBStream* stream) = 0;
    };
}
