// Boost.JSON's implementation, compiled here once (its header-only use):
// the debugger's messages are its only JSON.
#include <boost/json/src.hpp>
