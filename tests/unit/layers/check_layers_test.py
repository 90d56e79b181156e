"""The layer check finds an upward include in a small tree and passes the includes that are allowed."""
import importlib.machinery
import importlib.util
import os
import sys
import tempfile
import unittest

loader = importlib.machinery.SourceFileLoader("check_layers", sys.argv.pop(1))
module_record = importlib.util.spec_from_loader("check_layers", loader)
check_layers = importlib.util.module_from_spec(module_record)
loader.exec_module(check_layers)


def tree(files):
    root = tempfile.mkdtemp()
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)
    return root


class LayerCheck(unittest.TestCase):
    def test_upward_includes_are_found(self):
        cases = [
            ("shell/src/core/a.cpp", '#include "window_manager_plugin/plugin.hpp"\n', "shell/ includes window_manager_plugin/"),
            ("shell/src/core/a.cpp", '#include "config/context.hpp"\n', "shell/ includes config/"),
            ("shell/src/core/a.cpp", '#include "../../../app/src/main.hpp"\n', "shell/ includes app/"),
            ("support/json/a.cpp", '#include "shell/app.hpp"\n', "support/ includes shell/"),
            ("window_manager_plugin/a.cpp", '#include "app/src/run_app.hpp"\n', "window_manager_plugin/ includes app/"),
            ("window_manager_plugin/a.cpp", "#include <gtk/gtk.h>\n", "platform header"),
            ("app/src/a.cpp", '#include "shell/src/gtk/gtk_backend.hpp"\n', "reaches into the GTK backend"),
        ]
        for source, line, expected in cases:
            with self.subTest(source=source, line=line):
                faults = check_layers.check(tree({source: line}))
                self.assertEqual(len(faults), 1, faults)
                self.assertIn(expected, faults[0])
                self.assertTrue(faults[0].startswith(source + ":1:"), faults[0])

    def test_allowed_includes_pass(self):
        root = tree({
            "shell/src/core/a.cpp": '#include "bridge/b.hpp"\n#include "../core/c.hpp"\n#include "support/log/log.hpp"\n',
            "shell/src/gtk/g.cpp": "#include <gtk/gtk.h>\n#include <webkit2/webkit2.h>\n",
            "config/c.cpp": '#include "dist/frontend.hpp"\n#include "shell/context.hpp"\n',
            "window_manager_plugin/w.cpp": '#include "shell/app.hpp"\n#include "support/url/url.hpp"\n',
            "app/src/m.cpp": '#include "window_manager_plugin/plugin.hpp"\n#include "config/context.hpp"\n',
            "tests/unit/t.cpp": '#include "app/src/run_app.hpp"\n',
        })
        self.assertEqual(check_layers.check(root), [])


if __name__ == "__main__":
    unittest.main()
