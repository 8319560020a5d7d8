#include "support/SocketFaults.h"

namespace TestSupport
{
// The tests that need it find the socket through /proc, which only Linux has.
bool leavePendingSocketError (int, int)
{
    return false;
}
} // namespace TestSupport
