#!/usr/bin/python3
# Reads Vaultry's main window as a screen reader does, through AT-SPI
# (python3-pyatspi), and prints what it finds, one "kind: text" line each:
#   control: ROLE | NAME | DESCRIPTION   for each list, tree, table and text field
#   header: TEXT                          for each column header of the tree
#   entry: CONTROL NAME | ENTRY | DESCRIPTION  for each shown entry of the lists
#                                         and the tree
# Usage: atspi-read.py PID   (the process of the window to read)
import sys

import pyatspi

ROLES = {
    pyatspi.ROLE_LIST: "list",
    pyatspi.ROLE_LIST_BOX: "list",
    pyatspi.ROLE_TREE: "tree",
    pyatspi.ROLE_TREE_TABLE: "tree",
    pyatspi.ROLE_TABLE: "table",
    pyatspi.ROLE_TEXT: "text",
    pyatspi.ROLE_ENTRY: "text",
}


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def walk(node, depth=0):
    if node is None or depth > 30:
        return
    role = ROLES.get(node.getRole())
    if role is not None:
        print(f"control: {role} | {node.name} | {node.description}")
        if role in ("list", "tree", "table"):
            try:
                table = node.queryTable()
                for column in range(table.nColumns):
                    header = table.getColumnHeader(column)
                    text = table.getColumnDescription(column)
                    if header is not None:
                        text = header.name or text
                    print(f"header: {text}")
            except NotImplementedError:
                pass
            for child in node:
                if child is not None and child.getRole() not in (pyatspi.ROLE_TABLE_COLUMN_HEADER,
                                                                 pyatspi.ROLE_COLUMN_HEADER):
                    print(f"entry: {node.name} | {child.name} | {child.description}")
            return
    for child in node:
        walk(child, depth + 1)


app = application(int(sys.argv[1]))
if app is None:
    print("no application", file=sys.stderr)
    sys.exit(1)
for window in app:
    walk(window)
