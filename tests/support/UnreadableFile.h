#pragma once

#include <juce_core/juce_core.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Makes a file unreadable as permissions make it for a user (mode 000, or
// another mode without read permission: 0300 for a folder that files can
// still be made in), for the life of this object, then gives it back its mode. A process running as
// root reads such a file regardless: then the calling thread also gives up,
// for the same time, the two capabilities that let it read past permissions
// (they stay permitted, so they are taken back at the end). Code under test
// must run on the calling thread. isUnreadable tells whether it worked.
class UnreadableFile
{
public:
    explicit UnreadableFile (const juce::File& fileToLock, mode_t unreadableMode = 0) : file (fileToLock), mode (unreadableMode)
    {
        struct stat status {};
        if (::stat (file.getFullPathName().toRawUTF8(), &status) == 0)
            previousMode = status.st_mode & 07777;

        ::chmod (file.getFullPathName().toRawUTF8(), mode);
        setReadOverride (false);
    }

    ~UnreadableFile()
    {
        setReadOverride (true);

        // The file may have been moved or replaced meanwhile: only a file of
        // the mode given is given its mode back.
        struct stat status {};
        if (::stat (file.getFullPathName().toRawUTF8(), &status) == 0 && (status.st_mode & 07777) == mode)
            ::chmod (file.getFullPathName().toRawUTF8(), previousMode);
    }

    UnreadableFile (const UnreadableFile&) = delete;
    UnreadableFile& operator= (const UnreadableFile&) = delete;

    bool isUnreadable() const { return juce::FileInputStream (file).failedToOpen(); }

private:
    void setReadOverride (bool on)
    {
        if (::geteuid() != 0)
            return;

        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};

        if (::syscall (SYS_capget, &header, data) != 0)
            return;

        for (const int capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH })
        {
            auto& word = data[CAP_TO_INDEX (capability)];

            if (on)
                word.effective |= word.permitted & CAP_TO_MASK (capability);
            else
                word.effective &= ~CAP_TO_MASK (capability);
        }

        ::syscall (SYS_capset, &header, data);
    }

    juce::File file;
    mode_t mode = 0;
    mode_t previousMode = 0644;
};
