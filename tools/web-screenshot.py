#!/usr/bin/python3
"""docs/web-screenshot.png: the exported demo (dist/demo/web, made by
scripts/export.sh demo) in headless Chromium, a few seconds in.

    tools/web-screenshot.py [output.png]"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "export"))
import exported  # noqa: E402

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(exported.ROOT, "docs", "web-screenshot.png")
server = exported.Server(os.path.dirname(exported.need_demo("web", "index.html")))
browser = exported.Browser(960, 760)
try:
    browser.open(server.url + "index.html")
    browser.wait_line(lambda t: t == "orb 1 at 400 220", "'orb 1 at 400 220'")
    # The crosshair on the orb, as a player aiming
    browser.mouse("mouseMoved", *browser.page_point(430, 260))
    time.sleep(3)
    with open(out, "wb") as f:
        f.write(browser.driver.get_screenshot_as_png())
    print(out)
finally:
    browser.quit()
    server.stop()
