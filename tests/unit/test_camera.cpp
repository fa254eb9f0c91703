// The camera unit (level 2): begin, finish and the conversions, against the
// recording double.
#include "host.h"

#include "view/camera.h"

class CameraTable : public LevelTwoHost {};

TEST_F(CameraTable, CameraBeginsFinishesAndConverts) {
    ExpectCases({
        {"camera.begin(10, 20)", {"BeginMode2D(camera{(0,0), (10,20), 0, 1})"}},
        {"camera.begin(10, 20, 2, 45, 400, 300)",
         {"BeginMode2D(camera{(400,300), (10,20), 45, 2})"}},
        {"camera.begin(1, 2, nil, nil, nil, 5)", {"BeginMode2D(camera{(0,5), (1,2), 0, 1})"}},
        {"camera.finish()", {"EndMode2D()"}},
        // Nothing to finish: no call
        {"camera.finish()", {}},
    });
    // The conversions use the camera last begun, also after it finished
    EXPECT_EQ(Eval("table.concat({camera.to_world(5, 6)}, ' ')"), "6.0 8.0");
    EXPECT_EQ(Made("camera.to_screen(5, 6)"),
              Calls{"GetWorldToScreen2D((5,6), camera{(0,5), (1,2), 0, 1})"});
    ExpectErrors({
        {"camera.begin(1)", ArgError(2, "begin", "number expected, got no value")},
        {"camera.begin(1, 2, 3, 4, 5, 'x')", ArgError(6, "begin", "number expected, got string")},
        {"camera.to_world(1)", ArgError(2, "to_world", "number expected, got no value")},
    });
    // A camera left on is closed by the host, once
    Ok("camera.begin(0, 0)");
    rl::calls.clear();
    view::camera_close();
    view::camera_close();
    EXPECT_EQ(rl::calls, Calls{"EndMode2D()"});
}
