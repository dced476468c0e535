#pragma once

// The web view port and every value and interface its callers use, one
// family per header:
#include "platform/Completion.h"            // an answer given exactly once, with a fallback
#include "platform/RefreshControl.h"        // the pull-to-refresh control
#include "platform/UserContent.h"           // user scripts, page messages and their handlers
#include "platform/WebChallenges.h"         // credential challenges and their answers
#include "platform/WebNavigation.h"         // requests, origins, frames, navigation actions
#include "platform/WebViewAnswers.h"        // script results, the delegates' completions
#include "platform/WebViewConfiguration.h"  // preferences, the configuration
#include "platform/WebViewDelegates.h"      // navigation and UI delegates
#include "platform/WebViewFactory.h"        // the factory port, the URL cache settings
#include "platform/WebViewPort.h"           // the web view port
