// The host's session code has no library of its own; the tests compile it in.
#include "host/HostSession.cpp"
