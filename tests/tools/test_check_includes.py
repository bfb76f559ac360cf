"""The include-direction check, on small trees of its own."""

import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))

import check_includes  # noqa: E402

CASES = [
    # (file, include line, allowed)
    ("common/bytes.h", '#include <cstdint>', True),
    ("common/a.h", '#include "common/b.h"', True),
    ("common/a.h", '#include "platform/efi/base.h"', False),
    ("platform/x.cpp", '#include "common/status.h"', True),
    ("engine/forms/x.cpp", '#include "platform/efi/base.h"', True),
    ("engine/forms/x.cpp", '#include "gui/theme/colors.h"', False),
    ("engine/forms/x.cpp", '#include "post/boot/order.h"', False),
    ("post/boot/x.cpp", '#include "engine/hooks/table.h"', True),
    ("toolkit/core/x.cpp", '#include "engine/forms/form.h"', False),
    ("gui/pages/x.cpp", '#include "toolkit/core/view.h"', True),
    ("gui/pages/x.cpp", '#include "update/pages/x.h"', False),
    ("update/pages/x.cpp", '#include "gui/theme/theme.h"', True),
    ("update/pages/x.cpp", '#include "update/net/dns.h"', True),
    ("update/net/dns.cpp", '#include "update/net/udp.h"', True),
    ("update/net/dns.cpp", '#include "update/flash/chip.h"', False),
    ("update/format/zip.cpp", '#include "engine/forms/form.h"', False),
    ("driver/entry.cpp", '#include "update/pages/updater.h"', True),
    ("board/keys.cpp", '#include "engine/forms/form.h"', False),
    ("board/keys.cpp", '#  include <platform/efi/base.h>', True),
    ("engine/x.cpp", '#include "tests/firmware/fake.h"', False),
    ("tests/engine/x_test.cpp", '#include "gui/pages/x.h"', True),
    ("engine/x.cpp", '#include "kova/build_settings.h"', True),
]


@pytest.mark.parametrize("source, line, allowed", CASES)
def test_a_folder_includes_only_from_folders_above_it(tmp_path, source, line, allowed):
    path = tmp_path / source
    path.parent.mkdir(parents=True)
    path.write_text(f"#pragma once\n{line}\n")
    problems = check_includes.check_tree(tmp_path)
    assert (problems == []) == allowed, problems
    if not allowed:
        assert problems[0].startswith(f"{source}:2: includes ")


def test_the_repository_holds_the_direction():
    assert check_includes.check_tree(Path(__file__).resolve().parents[2]) == []
