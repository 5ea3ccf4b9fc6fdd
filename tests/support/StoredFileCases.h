#pragma once

#include "parameters/StoredFiles.h"
#include "support/WorkerProcess.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

// What the stored-file tests put where a stored file belongs: a named pipe,
// a write that a kill cut off, a second process; and a bound on a call that
// must not wait on any of them.
namespace storedFileCases
{
    // A named pipe at the path for the life of this object. A reader that an
    // open or a read made wait is let go by release: a writer comes and goes.
    class NamedPipe
    {
    public:
        explicit NamedPipe (const juce::File& where) : path (where)
        {
            made = ::mkfifo (path.getFullPathName().toRawUTF8(), 0644) == 0;
        }

        ~NamedPipe()
        {
            release();
            ::unlink (path.getFullPathName().toRawUTF8());
        }

        NamedPipe (const NamedPipe&) = delete;
        NamedPipe& operator= (const NamedPipe&) = delete;

        bool wasMade() const { return made; }

        bool isStillThere() const { return isNamedPipe (path); }

        // A named pipe stands there, perhaps one moved there from elsewhere.
        static bool isNamedPipe (const juce::File& file)
        {
            struct stat info {};
            return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
        }

        void release() const
        {
            const auto writer = ::open (path.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);

            if (writer >= 0)
                ::close (writer);
        }

    private:
        juce::File path;
        bool made = false;
    };

    // Runs the call on the calling thread (the message thread, where the
    // processor is made) while a watchdog waits, at most seconds; false when
    // the call had not returned by then. The watchdog then calls letGo until
    // it returns, so that the test can end.
    inline bool finishesWithin (double seconds, const std::function<void()>& call, const std::function<void()>& letGo = {})
    {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false, timedOut = false;

        std::thread watchdog ([&]
        {
            std::unique_lock<std::mutex> hold (mutex);

            if (finished.wait_for (hold, std::chrono::duration<double> (seconds), [&] { return done; }))
                return;

            timedOut = true;

            while (! done)
            {
                hold.unlock();

                if (letGo)
                    letGo();

                hold.lock();
                finished.wait_for (hold, std::chrono::milliseconds (50), [&] { return done; });
            }
        });

        call();

        {
            const std::lock_guard<std::mutex> hold (mutex);
            done = true;
        }

        finished.notify_all();
        watchdog.join();
        return ! timedOut;
    }

#ifdef MRV_STORED_SETTINGS_WORKER
    inline juce::StringArray workerCommand (const juce::StringArray& arguments)
    {
        juce::StringArray command { MRV_STORED_SETTINGS_WORKER };
        command.addArray (arguments);
        return command;
    }

    // Runs the worker program to its end (killed after a minute); its exit
    // status and what it said.
    inline WorkerProcess::Result runWorker (const juce::StringArray& arguments)
    {
        return WorkerProcess::run (workerCommand (arguments), 60000);
    }

    // A write to the target that a kill cut off (kill -9, as a crash or a
    // power cut ends it): the hidden temporary file it left beside the
    // target, or an empty File when the worker did not get that far.
    inline juce::File writeCutOffByAKill (const juce::File& target)
    {
        const auto before = target.getParentDirectory().findChildFiles (juce::File::findFiles, false, juce::String ("*") + StoredFiles::temporarySuffix);
        WorkerProcess worker (workerCommand ({ "hold-write", target.getFullPathName() }));
        const bool writing = worker.waitForOutput ("writing\n", 30000);
        worker.kill();

        if (! writing)
            return {};

        for (const auto& file : target.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                           juce::String ("*") + StoredFiles::temporarySuffix))
            if (! before.contains (file))
                return file;

        return {};
    }
#endif
}
