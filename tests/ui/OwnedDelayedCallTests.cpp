/*
 * Checks that OwnedDelayedCall runs its action once after the delay, and that a second callAfter
 * replaces the waiting action instead of adding another. It also checks that an action may
 * schedule itself again, and that cancelling or destroying the owner drops a waiting action. Time
 * passes only while dispatchUntil or dispatchFor pumps messages.
 */
#include "ui/OwnedDelayedCall.h"

#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <memory>

using namespace uiTest;

TEST (OwnedDelayedCall, RunsOnceAfterItsDelayAndAskingAgainReplacesTheWaitingCall)
{
    OwnedDelayedCall call;
    int first = 0, second = 0;

    call.callAfter (20, [&first] { ++first; });
    call.callAfter (20, [&second] { ++second; });
    EXPECT_TRUE (call.isWaiting());

    ASSERT_TRUE (dispatchUntil ([&second] { return second > 0; }));
    // The replaced action was due after 20 ms, so 60 ms more of dispatching would show a late run
    // as first == 1.
    dispatchFor (60);
    EXPECT_EQ (first, 0);
    EXPECT_EQ (second, 1);
    EXPECT_FALSE (call.isWaiting());

    // An action may ask again from inside itself (a retry).
    int retries = 0;
    // retry reschedules itself until it has run three times, so callAfter must accept a call from
    // inside the action it is running.
    std::function<void()> retry = [&] { if (++retries < 3) call.callAfter (5, retry); };
    call.callAfter (5, retry);
    ASSERT_TRUE (dispatchUntil ([&retries] { return retries == 3; }));
}

TEST (OwnedDelayedCall, DestroyingOrCancellingDropsTheWaitingCall)
{
    int calls = 0;

    {
        auto owner = std::make_unique<OwnedDelayedCall>();
        owner->callAfter (10, [&calls] { ++calls; });
        // The owner is destroyed before its 10 ms delay ends, so the dispatchFor (80) below would
        // show a call that outlived it.
        owner.reset();
    }

    OwnedDelayedCall cancelled;
    cancelled.callAfter (10, [&calls] { ++calls; });
    cancelled.cancel();

    dispatchFor (80);
    EXPECT_EQ (calls, 0);
    EXPECT_FALSE (cancelled.isWaiting());
}
