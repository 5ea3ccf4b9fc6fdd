// A second process working on a program bank, as the plug-in beside the
// standalone does: the real ProgramBank on the given settings folder, with the
// 147 parameters made as the processor makes them. The tests start two of
// these at once.
//
//   mrv_program_bank_worker FOLDER store PREFIX COUNT
//       stores the live values COUNT times, as "PREFIX 0", "PREFIX 1", ...
//   mrv_program_bank_worker FOLDER rename PREFIX FIRST COUNT
//       renames the programs at FIRST .. FIRST + COUNT - 1 to "PREFIX <index>"
//   mrv_program_bank_worker FOLDER host-rename PREFIX FIRST COUNT ROUNDS
//       as a host renames (ProgramBank::renameForHost, which no refusal
//       reaches), ROUNDS times: round r renames the program at
//       FIRST + r % COUNT to "PREFIX <r>", and the host must read that name
//       back at once; kept renames are made as the processor's timer makes
//       them, and all of them must be made in the end
//   mrv_program_bank_worker FOLDER stress NAME ROUNDS SEED
//       every kind of bank edit, ROUNDS times (see runStress)
//   mrv_program_bank_worker FOLDER hold-lock
//       holds the bank file's lock, as a program that hangs while holding
//       it, until a file "release" appears in FOLDER (or a minute passed)
//   mrv_program_bank_worker FOLDER edit swap|move A B, delete A, rename A NAME
//       one edit of the programs at places A (and B), at once
//
// store, rename and stress wait for a file named "go" in FOLDER before they
// begin, so that two of them start together; hold-lock says so once it
// holds the lock. An edit refused because the other process held the lock
// longer than an edit waits (on a loaded machine) is made again, as the
// user would make it again, and said so; every other refusal of an edit
// that must be made is a failure. The worker's last words
// (WorkerProcess::lastWords) end its output whatever it did.
// Exit status 0 when every operation reported success (stress: when every
// check held and every refusal was one the other instance's edits explain).

#include "parameters/ProgramBank.h"
#include "parameters/StoredFileLock.h"
#include "platform/FileLock.h"
#include "support/ProgramBankWorkerProcess.h"
#include "support/TestParameterHost.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>

namespace
{
    bool waitForFile (const juce::File& file, int milliseconds = 30000)
    {
        for (int waited = 0; waited < milliseconds; waited += 1)
        {
            if (file.exists())
                return true;

            juce::Thread::sleep (1);
        }

        return false;
    }

    int holdLock (const juce::File& folder)
    {
        platform::FileLock lock (StoredFileLock::lockFileFor (folder.getChildFile ("MRVII.programs")));

        if (! lock.lock (10000))
            return 1;

        std::printf ("%s\n", bankWorker::holdingWords);
        std::fflush (stdout);
        waitForFile (folder.getChildFile ("release"), 60000);
        return 0;
    }

    // However long the other process keeps the lock, an edit is tried again
    // for this long at most.
    constexpr juce::uint32 busyRetryMs = 60000;

    // The edit made again while it is refused as busy, as a user would.
    template <typename Edit>
    ProgramBank::EditOutcome untilNotBusy (Edit&& edit, int* retries = nullptr)
    {
        const auto giveUpAt = juce::Time::getMillisecondCounter() + busyRetryMs;

        for (;;)
        {
            auto outcome = edit();

            if (outcome.refusal != ProgramBank::EditOutcome::Refusal::busy || juce::Time::getMillisecondCounter() > giveUpAt)
                return outcome;

            if (retries != nullptr)
                ++*retries;

            std::printf ("%s\n", bankWorker::busyWords);
            std::fflush (stdout);
        }
    }

    int editOnce (const juce::File& folder, const juce::StringArray& edit)
    {
        TestParameterHost parameters;
        ProgramBank bank (folder.getFullPathName() + juce::File::getSeparatorString(), "MRV-II", parameters.getParameters());
        const auto a = bank.keyAt (edit[1].getIntValue());
        const auto b = bank.keyAt (edit[2].getIntValue());

        const auto once = [&]
        {
            return edit[0] == "swap"     ? bank.swapPrograms (a, b)
                   : edit[0] == "move"   ? bank.moveProgram (a, b)
                   : edit[0] == "delete" ? bank.deleteProgram (a)
                                         : bank.setProgramAttribute (a, "Name", edit[2]);
        };

        const auto outcome = untilNotBusy (once);

        if (! outcome)
            std::fprintf (stderr, "%s\n", outcome.reason.toRawUTF8());

        return outcome ? 0 : 1;
    }

    //==========================================================================
    // The stress: this instance and another one, each doing every kind of
    // bank edit on the one bank at once, round after round. Each keeps to
    // programs of its own for what changes a program (store, rename, delete,
    // play), so that it knows what the bank must hold of them, while moves,
    // swaps and imports reach every program. Each program it makes has
    // values no other program has (sld_Volume and sld_KeyClick). After every
    // round it checks the file: no ID twice, each of its programs there once
    // with its name and values, none of its deleted ones back, and its
    // current program the one that sounds.
    class Stress
    {
    public:
        Stress (const juce::File& settingsFolder, const juce::String& instanceName, int seed, int instanceNumber)
            : folder (settingsFolder), name (instanceName), random ((unsigned) seed), instance (instanceNumber),
              bank (folder.getFullPathName() + juce::File::getSeparatorString(), "MRV-II", parameters.getParameters())
        {
        }

        int run (int rounds)
        {
            for (int round = 0; round < rounds; ++round)
            {
                bank.reloadIfChangedElsewhere();
                store (round);
                play();
                rename (round);
                move();
                swap();

                if (round % 7 == 3)
                    import (round);

                if (mine.size() > 6 || round % 10 == 9)
                    remove (round % 10 == 9);

                bank.reloadIfChangedElsewhere();
                check (round);
            }

            // What the bank must hold of this instance's programs at the end.
            juce::String kept;

            for (const auto& [programName, values] : mine)
                kept << programName << "\t" << values.first << "\t" << values.second << "\n";

            folder.getChildFile (name + ".kept").replaceWithText (kept);

            for (const auto& deletedName : deleted)
                folder.getChildFile (name + ".deleted").appendText (deletedName + "\n");

            std::printf ("%s: %d edits done, %d refused (%d changed elsewhere), %d tried again after the lock was busy, "
                         "%d failed checks\n",
                         name.toRawUTF8(), doneEdits, refusedEdits, changedRefusals, busyRetries, failures);

            return failures == 0 ? 0 : 1;
        }

    private:
        using Values = std::pair<int, int>;   // sld_Volume and sld_KeyClick, in thousandths

        void fail (const juce::String& what)
        {
            ++failures;
            std::fprintf (stderr, "%s: %s\n", name.toRawUTF8(), what.toRawUTF8());
        }

        // The edit, made again while the lock is busy, counted. A refusal
        // must say why, and fails unless the other instance's edits explain
        // it (mayBeRefused: an edit that reaches a program of the other's).
        template <typename Edit>
        bool made (Edit&& edit, const char* what, bool mayBeRefused = false)
        {
            const auto outcome = untilNotBusy (edit, &busyRetries);

            if (outcome)
            {
                ++doneEdits;
                return true;
            }

            ++refusedEdits;
            changedRefusals += outcome.refusal == ProgramBank::EditOutcome::Refusal::changedElsewhere ? 1 : 0;

            if (outcome.reason.isEmpty())
                fail (juce::String (what) + " refused without a reason");
            else if (! mayBeRefused || outcome.refusal == ProgramBank::EditOutcome::Refusal::busy)
                fail (juce::String (what) + " refused: " + outcome.reason);

            return false;
        }

        bool isMine (const std::optional<ProgramBank::ProgramKey>& key) const
        {
            return key.has_value() && mine.count (key->name) > 0;
        }

        Values nextValues()
        {
            // Even for one instance, odd for the other; the factory programs'
            // key click is 0, never one of these.
            const int serial = 2 * madeValues++ + instance;
            return { serial % 1000, 1 + serial / 1000 };
        }

        void setLive (Values values)
        {
            parameters.parameter ("sld_Volume").setValue ((float) values.first / 1000.0f);
            parameters.parameter ("sld_KeyClick").setValue ((float) values.second / 1000.0f);
        }

        static int thousandths (float value) { return juce::roundToInt (value * 1000.0f); }

        Values liveValues() const
        {
            return { thousandths (parameters.parameter ("sld_Volume").getValue()), thousandths (parameters.parameter ("sld_KeyClick").getValue()) };
        }

        // Where the bank's list shows the program now; -1 when it shows none.
        int placeOf (const juce::String& programName) const
        {
            const auto programs = bank.getPrograms();

            for (int index = 0; index < programs.size(); ++index)
                if (programs.getReference (index).name == programName)
                    return index;

            return -1;
        }

        juce::String anyOfMine()
        {
            if (mine.empty())
                return {};

            auto chosen = mine.begin();
            std::advance (chosen, (long) (random() % mine.size()));
            return chosen->first;
        }

        int anyPlace() { return (int) (random() % (unsigned) juce::jmax (1, bank.getNumPrograms())); }

        void store (int round)
        {
            const auto values = nextValues();
            setLive (values);
            const auto programName = name + " " + juce::String (round);

            if (made ([&]
                      { return bank.storeCurrentAsProgram (programName); },
                      "store"))
                mine[programName] = values;

            // Whatever sounds now is no stored program of ours.
            sounding.clear();
        }

        void play()
        {
            const auto programName = anyOfMine();
            const int place = placeOf (programName);

            if (place < 0 || ! bank.applyProgram (place))
                return;

            sounding = programName;

            if (liveValues() != mine[programName])
                fail ("playing " + programName + " did not give its values");
        }

        void rename (int round)
        {
            const auto programName = anyOfMine();
            const auto newName = name + " " + juce::String (round) + " renamed";
            const auto key = bank.keyAt (placeOf (programName));

            if (! key.has_value() || ! made ([&]
                                             { return bank.setProgramAttribute (key, "Name", newName); },
                                             "rename"))
                return;

            mine[newName] = mine[programName];
            mine.erase (programName);

            if (sounding == programName)
                sounding = newName;
        }

        // One of this instance's programs to the place of any program (the
        // other instance's, which may be changed or deleted meanwhile, or
        // the program itself, already there).
        void move()
        {
            const auto moved = bank.keyAt (placeOf (anyOfMine()));
            const auto target = bank.keyAt (anyPlace());

            if (moved.has_value() && target.has_value())
                made ([&]
                      { return bank.moveProgram (moved, target); },
                      "move", ! isMine (target) || moved->name == target->name);
        }

        void swap()
        {
            const auto program = bank.keyAt (placeOf (anyOfMine()));
            const auto other = bank.keyAt (anyPlace());

            if (program.has_value() && other.has_value())
                made ([&]
                      { return bank.swapPrograms (program, other); },
                      "swap", ! isMine (other));
        }

        void remove (bool theSoundingOne)
        {
            const auto programName = theSoundingOne && sounding.isNotEmpty() ? sounding : anyOfMine();
            const auto key = bank.keyAt (placeOf (programName));

            if (! key.has_value() || ! made ([&]
                                             { return bank.deleteProgram (key); },
                                             "delete"))
                return;

            mine.erase (programName);
            deleted.insert (programName);

            if (sounding == programName)
            {
                sounding.clear();

                if (bank.getCurrentProgramIndex() != -1 || bank.getHeldProgramName() != programName)
                    fail ("deleting the sounding " + programName + " left program " + juce::String (bank.getCurrentProgramIndex())
                          + " current, holding \"" + bank.getHeldProgramName() + "\"");
            }
        }

        // The bank as it is, with one program more (whose ID another program
        // has), imported while this instance holds the lock: nothing of the
        // other instance's is replaced by an older copy. A hold found lost
        // (the lock file removed meanwhile) refuses the import as the lock's,
        // and it is made again under a new hold, from the bank as it is then.
        void import (int round)
        {
            const auto values = nextValues();
            setLive (values);
            sounding.clear();

            const auto programName = name + " " + juce::String (round) + " imported";

            if (made ([&]
                      { return importUnderOneHold (programName); },
                      "import"))
                mine[programName] = values;
        }

        ProgramBank::EditOutcome importUnderOneHold (const juce::String& programName)
        {
            const auto importFile = folder.getChildFile (name + "-import.xml");
            const StoredFileLock hold (bank.getBankFile(), 10000);
            // Refused as the lock's (made again) once the hold is lost.
            const auto notMade = [&hold] (const char* why)
            {
                ProgramBank::EditOutcome outcome;
                outcome.refusal = hold.wasLost() ? ProgramBank::EditOutcome::Refusal::busy
                                                 : ProgramBank::EditOutcome::Refusal::bankUnusable;
                outcome.reason = why;
                return outcome;
            };

            if (! hold.isLocked())
                return notMade ("the lock for the import could not be had");

            auto document = StoredFiles::parseXmlFile (bank.getBankFile());

            if (document == nullptr || document->getFirstChildElement() == nullptr)
                return notMade ("the bank file could not be read for the import");

            auto* added = document->createNewChildElement ("Program");
            added->setAttribute ("ID", document->getFirstChildElement()->getIntAttribute ("ID"));
            added->setAttribute ("Name", programName);

            for (auto* parameter : parameters.getParameters())
            {
                auto* stored = added->createNewChildElement ("Parameter");
                stored->setAttribute ("ID", ProgramXml::parameterIdOf (*parameter));
                stored->setAttribute ("Value", (double) parameter->getValue());
            }

            // Written under the hold: not written once it is lost.
            if (! StoredFiles::replaceWithXml (importFile, *document))
                return notMade ("the import file could not be written");

            return bank.importBankFile (importFile);
        }

        void check (int round)
        {
            const auto document = StoredFiles::parseXmlFile (bank.getBankFile());

            if (document == nullptr)
                return fail ("round " + juce::String (round) + ": the bank file could not be read");

            std::set<int> ids;
            std::map<juce::String, std::vector<Values>> stored;

            for (auto* program : document->getChildWithTagNameIterator ("Program"))
            {
                if (! ids.insert (program->getIntAttribute ("ID")).second)
                    fail ("round " + juce::String (round) + ": two programs of ID " + program->getStringAttribute ("ID"));

                Values values;

                for (auto* parameter : program->getChildWithTagNameIterator ("Parameter"))
                {
                    if (parameter->getStringAttribute ("ID") == "sld_Volume")
                        values.first = thousandths ((float) parameter->getDoubleAttribute ("Value"));
                    else if (parameter->getStringAttribute ("ID") == "sld_KeyClick")
                        values.second = thousandths ((float) parameter->getDoubleAttribute ("Value"));
                }

                stored[program->getStringAttribute ("Name")].push_back (values);
            }

            for (const auto& [programName, values] : mine)
            {
                const auto found = stored.find (programName);

                if (found == stored.end() || found->second.size() != 1 || found->second.front() != values)
                    fail ("round " + juce::String (round) + ": " + programName + " is not in the bank once with its values");
            }

            for (const auto& deletedName : deleted)
                if (stored.count (deletedName) > 0)
                    fail ("round " + juce::String (round) + ": the deleted " + deletedName + " is back");

            if (sounding.isEmpty())
                return;

            if (bank.getCurrentProgramName() != sounding || liveValues() != mine[sounding])
                fail ("round " + juce::String (round) + ": " + sounding + " sounds, but the current program is <"
                      + bank.getCurrentProgramName() + ">");
        }

        const juce::File folder;
        const juce::String name;
        std::minstd_rand random;
        const int instance;

        TestParameterHost parameters;
        ProgramBank bank;

        std::map<juce::String, Values> mine;
        std::set<juce::String> deleted;
        juce::String sounding;

        int madeValues = 0, doneEdits = 0, refusedEdits = 0, busyRetries = 0, changedRefusals = 0, failures = 0;
    };
}

static int runCommand (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fputs ("usage: mrv_program_bank_worker FOLDER store|rename|stress|hold-lock ...\n", stderr);
        return 2;
    }

    const juce::File folder { juce::String (juce::CharPointer_UTF8 (argv[1])) };
    const juce::String command (argv[2]);

    if (command == "hold-lock")
        return holdLock (folder);

    if (command == "edit" && argc >= 5)
        return editOnce (folder, juce::StringArray (argv + 3, argc - 3));

    if (argc < 5)
        return 2;

    const juce::String prefix { juce::CharPointer_UTF8 (argv[3]) };

    if (command == "stress" && argc >= 6)
    {
        const int seed = juce::String (argv[5]).getIntValue();
        Stress stress (folder, prefix, seed, prefix == "A" ? 0 : 1);

        if (! waitForFile (folder.getChildFile ("go")))
            return 3;

        return stress.run (juce::String (argv[4]).getIntValue());
    }

    TestParameterHost parameters;
    ProgramBank bank (folder.getFullPathName() + juce::File::getSeparatorString(), "MRV-II", parameters.getParameters());

    if (! waitForFile (folder.getChildFile ("go")))
        return 3;

    int failures = 0;

    if (command == "store")
    {
        const int count = juce::String (argv[4]).getIntValue();

        for (int i = 0; i < count; ++i)
        {
            parameters.parameter ("sld_Volume").setValue ((float) i / (float) count);

            if (! untilNotBusy ([&]
                                { return bank.storeCurrentAsProgram (prefix + " " + juce::String (i)); }))
                ++failures;
        }
    }
    else if (command == "rename" && argc >= 6)
    {
        const int first = juce::String (argv[4]).getIntValue();
        const int count = juce::String (argv[5]).getIntValue();

        for (int index = first; index < first + count; ++index)
        {
            const auto key = bank.keyAt (index);

            if (! untilNotBusy ([&]
                                { return bank.setProgramAttribute (key, "Name", prefix + " " + juce::String (index)); }))
                ++failures;
        }
    }
    else if (command == "host-rename" && argc >= 7)
    {
        const int first = juce::String (argv[4]).getIntValue();
        const int count = juce::jmax (1, juce::String (argv[5]).getIntValue());
        const int rounds = juce::String (argv[6]).getIntValue();
        int keptAWhile = 0;

        for (int round = 0; round < rounds; ++round)
        {
            const int index = first + round % count;
            const auto name = prefix + " " + juce::String (round);
            const auto outcome = bank.renameForHost (index, name);
            using Refusal = ProgramBank::EditOutcome::Refusal;

            if (outcome.refusal == Refusal::changedElsewhere || outcome.refusal == Refusal::noSuchProgram)
            {
                std::fprintf (stderr, "%s refused: %s\n", name.toRawUTF8(), outcome.reason.toRawUTF8());
                ++failures;
            }

            keptAWhile += outcome ? 0 : 1;

            if (bank.getProgramName (index) != name)
            {
                std::fprintf (stderr, "the host reads <%s> after renaming program %d to <%s>\n",
                              bank.getProgramName (index).toRawUTF8(), index, name.toRawUTF8());
                ++failures;
            }

            bank.makeKeptRenames();
        }

        const auto giveUpAt = juce::Time::getMillisecondCounter() + 60000;

        while (bank.getNumKeptRenames() > 0 && juce::Time::getMillisecondCounter() < giveUpAt)
        {
            bank.makeKeptRenames();
            juce::Thread::sleep (5);
        }

        if (bank.getNumKeptRenames() > 0)
        {
            std::fprintf (stderr, "%d renames still kept, not made\n", bank.getNumKeptRenames());
            ++failures;
        }

        std::printf ("%s: %d host renames, %d kept a while before they were made\n", prefix.toRawUTF8(), rounds, keptAWhile);
    }
    else
    {
        return 2;
    }

    for (const auto& line : bank.fileReports.getLines())
        std::fprintf (stderr, "%s\n", line.toRawUTF8());

    return failures == 0 ? 0 : 1;
}

int main (int argc, char** argv)
{
    int status = 0;

    {
        const juce::ScopedJuceInitialiser_GUI juceLifetime;
        status = runCommand (argc, argv);
    }

    return WorkerProcess::endWith (status);
}
