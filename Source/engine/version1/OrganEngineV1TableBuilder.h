#pragma once

class OrganEngineV1;

// Builds the wheel tables of version-1 organs that want them
// (OrganEngineV1::wantWheelTables), away from the threads that play them: the
// wish can come from the audio thread (a MIDI-mapped switch), which may only
// raise a flag, so one thread per process looks for wishes every few
// milliseconds while any organ that builds when wanted exists.
//
// Threads: enlist and withdraw run on the organ's owner's thread (its
// construction and destruction); withdraw waits for a build for that organ
// to end. The builder thread calls OrganEngineV1::provideWantedTables.
class OrganEngineV1TableBuilder
{
public:
    static void enlist (OrganEngineV1& organ);
    static void withdraw (OrganEngineV1& organ);
};
