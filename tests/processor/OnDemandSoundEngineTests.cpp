#include "processor/ProcessorTestSupport.h"

#include "processor/ProcessorServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

using processorTest::ProcessorFixture;

namespace
{
    // What became of every engine a processor built: the thread that built
    // it, the thread that deleted it, and whether the editor's reads were
    // running on the message thread at that moment.
    struct EngineLedger
    {
        struct Entry
        {
            const SoundEngine* engine = nullptr;
            std::thread::id builtOn;
            std::thread::id deletedOn;
            bool deleted = false;
            bool deletedDuringRead = false;
        };

        const std::thread::id messageThread = std::this_thread::get_id();
        std::atomic<bool> messageThreadReading { false };

        std::mutex lock;
        std::vector<Entry> entries;

        std::vector<Entry> snapshot()
        {
            const std::lock_guard<std::mutex> hold (lock);
            return entries;
        }

        int undeleted()
        {
            int count = 0;
            for (const auto& entry : snapshot())
                count += entry.deleted ? 0 : 1;
            return count;
        }
    };

    // Rides in the engine's own preset callback, so it goes when the engine goes.
    struct DeletionToken
    {
        DeletionToken (std::shared_ptr<EngineLedger> ledgerToTell, size_t entryIndex)
            : ledger (std::move (ledgerToTell)), index (entryIndex)
        {
        }

        ~DeletionToken()
        {
            const bool reading = ledger->messageThreadReading.load();
            const std::lock_guard<std::mutex> hold (ledger->lock);
            auto& entry = ledger->entries[index];
            entry.deleted = true;
            entry.deletedOn = std::this_thread::get_id();
            entry.deletedDuringRead = reading;
        }

        std::shared_ptr<EngineLedger> ledger;
        size_t index;
    };

    // Every engine the processor makes, on demand or when the host prepares,
    // is entered in the ledger and tells it when it is deleted.
    void recordEngines (PluginProjectAudioProcessor& processor, const std::shared_ptr<EngineLedger>& ledger)
    {
        processor.engine.build = [ledger, make = processor.engine.build]
        {
            auto made = make();
            size_t index = 0;

            {
                const std::lock_guard<std::mutex> hold (ledger->lock);
                index = ledger->entries.size();
                EngineLedger::Entry entry;
                entry.engine = made.get();
                entry.builtOn = std::this_thread::get_id();
                ledger->entries.push_back (entry);
            }

            made->presetChanged = [saved = std::move (made->presetChanged),
                                   token = std::make_shared<DeletionToken> (ledger, index)]
            {
                if (saved)
                    saved();
            };

            return made;
        };
    }

    // The editor's refresh: its timer reads the engine's display values and
    // presets through ProcessorServices on the message thread.
    class EditorReads : private juce::Timer
    {
    public:
        EditorReads (PluginProjectAudioProcessor& processor, EngineLedger& ledgerToMark)
            : services (processor), ledger (ledgerToMark)
        {
            startTimer (1);
        }

        ~EditorReads() override { stopTimer(); }

        int reads = 0;
        bool allFinite = true;

    private:
        void timerCallback() override
        {
            ledger.messageThreadReading = true;

            float horn = 0.0f, bass = 0.0f;
            services.getRotorPositions (horn, bass);
            const float reduction = services.getLimiterGainReduction();
            const float midFrequency = services.getMidFrequency();
            const auto preset = services.getStoredDrawbarPreset (0, 1);
            const auto models = services.getGeneratorModelNames();
            const bool finite = std::isfinite (horn + bass + reduction + midFrequency + preset[0]);
            allFinite = allFinite && finite && ! models.isEmpty() && services.isEngineBuilt();

            ledger.messageThreadReading = false;
            ++reads;
        }

        ProcessorServices services;
        EngineLedger& ledger;
    };

    const char* threadName (const EngineLedger& ledger, std::thread::id thread, std::thread::id host)
    {
        if (thread == ledger.messageThread)
            return "message thread";

        return thread == host ? "host thread" : "another thread";
    }

    std::string describe (const EngineLedger& ledger, const EngineLedger::Entry& entry, std::thread::id host)
    {
        std::ostringstream text;
        text << "built on the " << threadName (ledger, entry.builtOn, host) << ", deleted on the "
             << threadName (ledger, entry.deletedOn, host) << (entry.deletedDuringRead ? " during the editor's reads" : "");
        return text.str();
    }
}

// A VST2 host on Linux prepares on its own thread while the plug-in's message
// thread runs the editor's timer. Each rate below needs another engine than
// the one before, so every prepare replaces the engine the editor reads; the
// first also races the engine the editor's first read builds on demand.
TEST (OnDemandSoundEngine, EnginesTheHostReplacesAreDeletedOnTheMessageThreadAfterTheEditorsReads)
{
    processorTest::keepVersion1TablesAlive();
    const auto ledger = std::make_shared<EngineLedger>();
    auto fixture = std::make_unique<ProcessorFixture>();
    auto& processor = fixture->get();
    recordEngines (processor, ledger);

    const double rates[] = { 48000.0, 44100.0, 96000.0, 88200.0 };
    constexpr int prepares = 24;
    constexpr int blockSize = 256;
    std::atomic<bool> hostDone { false };
    std::thread::id hostThread;
    const SoundEngine* lastPrepared = nullptr;
    int readsWhileTheHostPrepared = 0;
    bool editorReadsWereFinite = false;

    {
        EditorReads editor (processor, *ledger);

        const auto hostPrepares = [&]
        {
            hostThread = std::this_thread::get_id();
            juce::AudioBuffer<float> buffer (4, blockSize);

            for (int i = 0; i < prepares; ++i)
            {
                fixture->prepare (rates[i % 4], blockSize);
                lastPrepared = processor.engine.get();

                juce::MidiBuffer midi;
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + i % 12, (juce::uint8) 100), 0);
                processor.processBlock (buffer, midi);
            }

            hostDone = true;
        };

        std::thread host (hostPrepares);

        // The host never waits for this thread, which goes on reading.
        while (! hostDone)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        host.join();
        readsWhileTheHostPrepared = editor.reads;
        editorReadsWereFinite = editor.allFinite;
    }

    EXPECT_GT (readsWhileTheHostPrepared, 0);
    EXPECT_TRUE (editorReadsWereFinite);
    EXPECT_EQ (processor.engine.get(), lastPrepared) << "the engine built at the host's rate stays in place";
    EXPECT_EQ (processor.engineSampleRate.load(), 44100.0f);

    int builtByTheHost = 0;
    for (const auto& entry : ledger->snapshot())
        builtByTheHost += entry.builtOn == hostThread ? 1 : 0;
    EXPECT_EQ (builtByTheHost, prepares) << "every prepare built one";

    const auto deliverUntilUndeleted = [&ledger] (int remaining)
    {
        for (int wait = 0; wait < 500 && ledger->undeleted() > remaining; ++wait)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    };

    deliverUntilUndeleted (1);
    EXPECT_EQ (ledger->undeleted(), 1) << "only the engine in place is left";

    // One more replacement, still queued for the message thread when the
    // processor goes: the message outlives the processor and needs nothing of it.
    fixture->prepare (48000.0, blockSize);
    fixture.reset();
    EXPECT_EQ (ledger->undeleted(), 1) << "the replaced engine waits for the message thread";

    deliverUntilUndeleted (0);

    const auto entries = ledger->snapshot();
    ASSERT_GE (entries.size(), (size_t) prepares + 1);

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        SCOPED_TRACE ("engine " + std::to_string (i) + ": " + describe (*ledger, entry, hostThread));

        EXPECT_TRUE (entry.deleted);
        EXPECT_EQ (entry.deletedOn, ledger->messageThread);

        // Only an engine this thread built itself and never published (it lost
        // the race to the host's) may go while its reads run.
        if (entry.builtOn != ledger->messageThread)
        {
            EXPECT_FALSE (entry.deletedDuringRead);
        }
    }
}
