// Includes asio before any standard header, as some of the network's files do.
#include <asio.hpp>

namespace plimo::net::test {

bool asioUsesAlignedAllocWhenIncludedFirst() {
#if defined(ASIO_HAS_STD_ALIGNED_ALLOC)
    return true;
#else
    return false;
#endif
}

}  // namespace plimo::net::test
