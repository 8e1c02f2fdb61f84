#pragma once

// Typed cells, controllers and the Ref that bodies use, one header per concept. Include "core/graph/graph.h".

#include "core/graph/controllers.h"
#include "core/graph/families.h"
#include "core/graph/listen_future.h"
#include "core/graph/nodes.h"
#include "core/graph/ref.h"
