// Where the processor meets its windows: the editor a host asks for, and the
// processor every deliverable creates, with the host log's window when the
// log is on. The processor itself builds no window, so these live here, on
// the editor's side.

#include "editor/PluginEditor.h"
#include "editor/windows/TylHostLoggerWindowView.h"
#include "processor/PluginProcessor.h"

#include <memory>
#include <optional>

juce::AudioProcessorEditor* PluginProjectAudioProcessor::createEditor()
{
    return attachEditor (new PluginProjectAudioProcessorEditor (*this));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto processor = std::make_unique<PluginProjectAudioProcessor>();

    if (auto* log = processor->getHostLogger())
    {
        // Hosts create instances on threads of their own: the window is then
        // built under the message manager's lock, as the processor was.
        std::optional<juce::MessageManagerLock> messageThreadAccess;
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            messageThreadAccess.emplace();

        TylHostLoggerWindowView::openFor (*log);
    }

    return processor.release();
}
