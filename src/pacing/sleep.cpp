// How the frame's wait sleeps (see sleep.h).
#include "pacing/sleep.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

void pacing::sharpen_sleep() {
#ifdef __linux__
    // One nanosecond: the timer fires when it is due. A failure leaves the
    // default slack, which only lengthens each frame a little.
    (void)prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}
