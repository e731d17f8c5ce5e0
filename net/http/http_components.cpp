#include "net/http/http_components.h"

#include "engine/reflection.h"
#include "net/http/http_mono.h"

namespace cove {

void RegisterHttpComponents() {
    RegisterComponentTypes<net::HttpMono>();
}

}  // namespace cove
