// The shipped library's network: the real one, with the product's options.
#include "runtime/network.h"

namespace plimo::runtime {

std::unique_ptr<Network> makeNetwork(net::Options options, net::Observer observer) {
    return makeRealNetwork(std::move(options), std::move(observer));
}

}  // namespace plimo::runtime
