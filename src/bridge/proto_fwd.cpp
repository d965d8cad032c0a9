// Sees the declarations beside the generated code: a declaration that no longer matches
// (another underlying type, a class become an enum) fails to compile here.
#include "bridge/proto_fwd.h"

#include "core2app/entity/device.pb.h"
#include "core2app/entity/others.pb.h"
#include "core2app/entity/record.pb.h"
#include "core2app/entity/transfer_model.pb.h"
#include "core2app/event.pb.h"
#include "core2app/ffi.pb.h"
