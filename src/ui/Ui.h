#pragma once

// Everything a screen needs: nodes and builders, views, state, bindings,
// observable objects and the runtime.
#include "ui/Accessibility.h"
#include "ui/Binding.h"
#include "ui/Node.h"
#include "ui/Observable.h"
#include "ui/Runtime.h"
#include "ui/Values.h"
#include "ui/View.h"
