// Compiled once for each layer, with that layer's include path alone: what a
// layer may include is there, what sits above it or beside it is not, so an
// include upward fails to compile. A layer that leaks fails the build here.

#if defined(LAYER_PLATFORM)
#if !__has_include("platform/failure.h")
#error "this layer cannot reach a header it uses: platform/failure.h"
#endif
#if __has_include("app/settings.h")
#error "this layer reaches a header it must not use: app/settings.h"
#endif
#if __has_include("download/download_run.h")
#error "this layer reaches a header it must not use: download/download_run.h"
#endif
#if __has_include("ui/form1.h")
#error "this layer reaches a header it must not use: ui/form1.h"
#endif
#if __has_include("cli/cli_app.h")
#error "this layer reaches a header it must not use: cli/cli_app.h"
#endif
#if __has_include("sim/simulated_target.h")
#error "this layer reaches a header it must not use: sim/simulated_target.h"
#endif
#elif defined(LAYER_APP)
#if !__has_include("app/settings.h")
#error "this layer cannot reach a header it uses: app/settings.h"
#endif
#if !__has_include("platform/failure.h")
#error "this layer cannot reach a header it uses: platform/failure.h"
#endif
#if __has_include("download/download_run.h")
#error "this layer reaches a header it must not use: download/download_run.h"
#endif
#if __has_include("ui/form1.h")
#error "this layer reaches a header it must not use: ui/form1.h"
#endif
#if __has_include("cli/cli_app.h")
#error "this layer reaches a header it must not use: cli/cli_app.h"
#endif
#elif defined(LAYER_DOWNLOAD)
#if !__has_include("download/download_run.h")
#error "this layer cannot reach a header it uses: download/download_run.h"
#endif
#if !__has_include("app/settings.h")
#error "this layer cannot reach a header it uses: app/settings.h"
#endif
#if __has_include("ui/form1.h")
#error "this layer reaches a header it must not use: ui/form1.h"
#endif
#if __has_include("ui/window_events.h")
#error "this layer reaches a header it must not use: ui/window_events.h"
#endif
#if __has_include("cli/cli_app.h")
#error "this layer reaches a header it must not use: cli/cli_app.h"
#endif
#if __has_include("sim/simulated_target.h")
#error "this layer reaches a header it must not use: sim/simulated_target.h"
#endif
#if __has_include("platform/widgets/message_box_prompt.h")
#error "this layer reaches a header it must not use: platform/widgets/message_box_prompt.h"
#endif
#elif defined(LAYER_WINDOW_ADAPTER)
#if !__has_include("ui/window_events.h")
#error "this layer cannot reach a header it uses: ui/window_events.h"
#endif
#if !__has_include("download/download_run.h")
#error "this layer cannot reach a header it uses: download/download_run.h"
#endif
#if __has_include("ui/form1.h")
#error "this layer reaches a header it must not use: ui/form1.h"
#endif
#if __has_include("cli/cli_app.h")
#error "this layer reaches a header it must not use: cli/cli_app.h"
#endif
#elif defined(LAYER_CLI)
#if !__has_include("cli/cli_app.h")
#error "this layer cannot reach a header it uses: cli/cli_app.h"
#endif
#if !__has_include("download/download_run.h")
#error "this layer cannot reach a header it uses: download/download_run.h"
#endif
#if __has_include("ui/form1.h")
#error "this layer reaches a header it must not use: ui/form1.h"
#endif
#if __has_include("ui/window_events.h")
#error "this layer reaches a header it must not use: ui/window_events.h"
#endif
#elif defined(LAYER_SIM)
#if !__has_include("sim/simulated_target.h")
#error "this layer cannot reach a header it uses: sim/simulated_target.h"
#endif
#if __has_include("platform/failure.h")
#error "this layer reaches a header it must not use: platform/failure.h"
#endif
#if __has_include("download/download_run.h")
#error "this layer reaches a header it must not use: download/download_run.h"
#endif
#elif defined(LAYER_ENGINE_TESTS)
#if !__has_include("support/headless_host.h")
#error "this layer cannot reach a header it uses: support/headless_host.h"
#endif
#if __has_include("ui/form1.h")
#error "this layer reaches a header it must not use: ui/form1.h"
#endif
#else
#error "say which layer this probe is compiled for"
#endif
