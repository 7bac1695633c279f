// The application object: the hooks the platform calls at launch and when the app goes
// to the background or comes back. It holds no state of its own.
#pragma once

class QuarvoApp {
public:
    // GL surface attributes asked of the platform before the view exists.
    struct SurfaceAttributes {
        int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8;
    };
    static SurfaceAttributes surfaceAttributes() { return {}; }
    // The window / view name.
    static constexpr const char* kViewName = "My Game";

    // Screen geometry and frame rate, the shared state (loaded once), then the title.
    bool onLaunch();
    // Going to the background stops the frame loop; coming back starts it again.
    void onEnterBackground();
    void onEnterForeground();
};

// The native entry: one log line under "main", then the one application object.
QuarvoApp& nativeEntry();
