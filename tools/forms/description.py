"""Reads the readable description of form sets and turns it into IFR opcodes.

A description is a Python literal (a dict; `#` comments are allowed) read without running it. Strings are named
by their id names in the form set's string table, or given as numbers. A form set:

    {"guid": "...", "title": "STR_...", "help": "STR_...", "class": 1, "subclass": 0,
     "defaultstores": [{"id": 0, "name": "STR_STANDARD"}],
     "varstores": [{"kind": "efi", "id": 1, "name": "Setup", "guid": "...", "size": 459, "attributes": 7}],
     "forms": [{"id": 10004, "title": "STR_MAIN", "items": [ITEM, ...]}]}

An item is a dict whose "op" names it:

    subtitle   prompt [help] [items]                 text      prompt [help] [text2]
    checkbox   id store offset prompt help [default] [default_mfg]
    one_of     id store offset prompt help options=[[STR, value], ...] [width] [default] [default_mfg]
               (an option given as a bare number n is [STR_N<n>, n]: the number shown as itself)
    numeric    id store offset prompt help min max [step] [width] [display: "unsigned", "signed", "hex"] [default]
    password   id store offset prompt help min max   string    id store offset prompt help min max [default]
    ordered_list id store offset prompt help max options [width] [defaults={id: [value, ...]}]
    date, time id [store offset] prompt help [storage: "store", "rtc", "wakeup"]
    ref        id form prompt help [target_question] [form_set] [device_path]
    action     id prompt help [config]               reset_button prompt help [default_id]
    suppress_if, gray_out_if, disable_if   expr items
    locked, modal

Questions also take "flags" (any of "read_only", "callback", "reset_required", "reconnect_required"),
"refresh" (seconds), "refresh_id" (GUID), "locked" (True), "defaults" ({default id: value}) and
"checks" ([{"op": "no_submit_if" or "inconsistent_if", "error": STR, "expr": EXPR}]) and "user_access"
("normal", "grayed" or "hidden": what a user who entered only the user password may do with it).

An expression is a list in prefix form: ["eq", QID, VALUE], ["eq_id", QID, QID], ["in", QID, [VALUES]],
["ref", QID], ["const", VALUE] or ["const", VALUE, WIDTH], ["true"], ["false"], ["string", STR], ["rule", ID],
["cond", E, E, E], and the operators of ifr.UNARY and ifr.BINARY by name (["not", E], ["and", E, E, ...], ...).
"""

import ast
import os

from . import ifr


class DescriptionError(Exception):
    pass


def read_literal(path):
    try:
        with open(path, encoding="utf-8") as f:
            return ast.literal_eval(f.read())
    except (SyntaxError, ValueError) as error:
        raise DescriptionError(f"{path}: not a readable literal: {error}") from None


_QUESTION_FLAGS = {"read_only": ifr.QF_READ_ONLY, "callback": ifr.QF_CALLBACK,
                   "reset_required": ifr.QF_RESET_REQUIRED, "reconnect_required": ifr.QF_RECONNECT_REQUIRED,
                   "options_only": ifr.QF_OPTIONS_ONLY}
_DISPLAY = {"unsigned": ifr.DISPLAY_UINT_DEC, "signed": ifr.DISPLAY_INT_DEC, "hex": ifr.DISPLAY_UINT_HEX}
_ACCESS = {"normal": 1, "grayed": 2, "hidden": 3}
_STORAGE = {"store": ifr.STORAGE_NORMAL, "rtc": ifr.STORAGE_TIME, "wakeup": ifr.STORAGE_WAKEUP}


class FormSetReader:
    """Turns one form-set description into its FORM_SET opcode."""

    def __init__(self, description, string_ids, where):
        self.d = description
        self.ids = string_ids
        self.where = where
        self.varstores = {}
        self.question_ids = {}
        self.access = {}  # question id -> static access setting

    def fail(self, message, item=None):
        context = f" in {item!r}"[:200] if item is not None else ""
        raise DescriptionError(f"{self.where}: {message}{context}")

    def string(self, value, item=None):
        if isinstance(value, int):
            if not 0 <= value <= 0xFFFF:
                self.fail(f"string id {value} is out of range", item)
            return value
        if isinstance(value, str):
            if value not in self.ids:
                self.fail(f"{value} is not in the string table", item)
            return self.ids[value]
        self.fail(f"{value!r} is not a string name or id", item)

    def form_set(self):
        d = self.d
        children = []
        if "class" in d:
            children.append(ifr.class_op(d["class"]))
        if "subclass" in d:
            children.append(ifr.subclass_op(d["subclass"]))
        for store in d.get("defaultstores", []):
            children.append(ifr.defaultstore(self.string(store["name"], store), store["id"]))
        for store in d.get("varstores", []):
            children.append(self.varstore(store))
        forms = d.get("forms", [])
        if not forms:
            self.fail("a form set needs a form")
        form_ids = [f["id"] for f in forms]
        if len(set(form_ids)) != len(form_ids):
            self.fail("two forms share an id")
        for f in forms:
            children.append(ifr.form(f["id"], self.string(f["title"], f), self.items(f.get("items", []), form_ids)))
        class_guids = d.get("class_guids", [ifr.SETUP_CLASS_GUID])
        return ifr.form_set(d["guid"], self.string(d["title"], d), self.string(d.get("help", 0), d), class_guids,
                            children)

    def varstore(self, store):
        kind = store.get("kind", "efi")
        varstore_id = store["id"]
        if varstore_id in self.varstores.values() or not 1 <= varstore_id <= 0xFFFF:
            self.fail(f"varstore id {varstore_id} is taken or out of range", store)
        key = store.get("name", f"#{varstore_id}")
        if key in self.varstores:
            self.fail(f"varstore {key} is declared twice", store)
        self.varstores[key] = varstore_id
        if kind == "efi":
            return ifr.varstore_efi(varstore_id, store["guid"], store["name"], store["size"],
                                    store.get("attributes", 7))
        if kind == "buffer":
            return ifr.varstore(varstore_id, store["guid"], store["name"], store["size"])
        if kind == "name_value":
            return ifr.varstore_name_value(varstore_id, store["guid"])
        self.fail(f"unknown varstore kind {kind}", store)

    def items(self, items, form_ids):
        return [self.item(item, form_ids) for item in items]

    def _question_common(self, item):
        question_id = item.get("id")
        if not isinstance(question_id, int) or not 1 <= question_id <= 0xFFFF:
            self.fail("a question needs an id from 1 to 65535", item)
        if question_id in self.question_ids:
            self.fail(f"question id {question_id} is used twice", item)
        self.question_ids[question_id] = item
        if "user_access" in item:
            if item["user_access"] not in _ACCESS:
                self.fail(f"user_access is one of {', '.join(_ACCESS)}", item)
            self.access[question_id] = _ACCESS[item["user_access"]]
        flags = 0
        for name in item.get("flags", []):
            if name not in _QUESTION_FLAGS:
                self.fail(f"unknown question flag {name}", item)
            flags |= _QUESTION_FLAGS[name]
        return question_id, flags

    def _store(self, item, required=True):
        if "store" not in item:
            if required:
                self.fail("a question needs a store and an offset", item)
            return 0, 0
        if item["store"] not in self.varstores:
            self.fail(f"unknown store {item['store']}", item)
        return self.varstores[item["store"]], item.get("offset", 0)

    def _extras(self, item, value_type=None):
        """The opcodes that a question's scope holds besides its options."""
        out = []
        for default_id, value in sorted(item.get("defaults", {}).items()):
            if value_type is None:
                self.fail("this question takes no default values", item)
            out.append(ifr.default(value, value_type, default_id))
        if item.get("locked"):
            out.append(ifr.locked())
        if "refresh" in item:
            out.append(ifr.refresh(item["refresh"]))
        if "refresh_id" in item:
            out.append(ifr.refresh_id(item["refresh_id"]))
        for check in item.get("checks", []):
            make = {"no_submit_if": ifr.no_submit_if, "inconsistent_if": ifr.inconsistent_if}.get(check.get("op"))
            if make is None:
                self.fail("a check is no_submit_if or inconsistent_if", check)
            out.append(make(self.string(check["error"], check), self.expression(check["expr"])))
        return out

    def item(self, item, form_ids):
        op = item.get("op")
        s = lambda key, default=0: self.string(item.get(key, default), item)  # noqa: E731
        if op == "subtitle":
            children = self.items(item["items"], form_ids) if "items" in item else []
            return ifr.subtitle(s("prompt"), s("help"), children=children)
        if op == "text":
            return ifr.text(s("prompt"), s("help"), s("text2"))
        if op in ("suppress_if", "gray_out_if", "disable_if"):
            make = {"suppress_if": ifr.suppress_if, "gray_out_if": ifr.gray_out_if, "disable_if": ifr.disable_if}
            return make[op](self.expression(item["expr"]), self.items(item.get("items", []), form_ids))
        if op == "locked":
            return ifr.locked()
        if op == "modal":
            return ifr.modal_tag()
        if op == "reset_button":
            return ifr.reset_button(s("prompt"), s("help"), item.get("default_id", 0))
        if op == "ref":
            question_id, flags = self._question_common(item)
            if item.get("form_set") is None and item["form"] not in form_ids:
                self.fail(f"form {item['form']} is not in this form set", item)
            return ifr.ref(s("prompt"), s("help"), question_id, item["form"], flags=flags,
                           target_question=item.get("target_question"), form_set_guid=item.get("form_set"),
                           device_path=item.get("device_path"), children=self._extras(item))
        if op == "action":
            question_id, flags = self._question_common(item)
            return ifr.action(s("prompt"), s("help"), question_id, s("config"), flags=flags | ifr.QF_CALLBACK,
                              children=self._extras(item))
        question_id, flags = self._question_common(item)
        varstore_id, offset = self._store(item, required=op not in ("date", "time"))
        if op == "checkbox":
            checkbox_flags = (ifr.CHECKBOX_DEFAULT if item.get("default") else 0) | (
                ifr.CHECKBOX_DEFAULT_MFG if item.get("default_mfg") else 0)
            return ifr.checkbox(s("prompt"), s("help"), question_id, varstore_id, offset, flags, checkbox_flags,
                                self._extras(item, ifr.TYPE_BOOLEAN))
        if op in ("one_of", "ordered_list"):
            width = item.get("width", 1)
            value_type = ifr.width_type(width)
            options = []
            for option in item["options"]:
                text, value = (f"STR_N{option}", option) if isinstance(option, int) else option
                option_flags = (ifr.OPTION_DEFAULT if "default" in item and item["default"] == value else 0) | (
                    ifr.OPTION_DEFAULT_MFG if "default_mfg" in item and item["default_mfg"] == value else 0)
                options.append(ifr.one_of_option(self.string(text, item), value, option_flags, value_type))
            if op == "one_of":
                return ifr.one_of(s("prompt"), s("help"), question_id, varstore_id, offset, options, flags, width,
                                  self._extras(item, value_type))
            return ifr.ordered_list(s("prompt"), s("help"), question_id, varstore_id, offset, item["max"], options,
                                    flags, children=self._extras(item, ifr.TYPE_BUFFER))
        if op == "numeric":
            width = item.get("width", 1)
            extras = self._extras(item, ifr.width_type(width))
            if "default" in item:
                extras.insert(0, ifr.default(item["default"], ifr.width_type(width)))
            return ifr.numeric(s("prompt"), s("help"), question_id, varstore_id, offset, item["min"], item["max"],
                               item.get("step", 0), flags, width, _DISPLAY[item.get("display", "unsigned")], extras)
        if op == "password":
            return ifr.password(s("prompt"), s("help"), question_id, varstore_id, offset, item["min"], item["max"],
                                flags, self._extras(item))
        if op == "string":
            extras = self._extras(item)
            if "default" in item:
                extras.insert(0, ifr.default(self.string(item["default"], item), ifr.TYPE_STRING))
            return ifr.string(s("prompt"), s("help"), question_id, varstore_id, offset, item["min"], item["max"],
                              flags, children=extras)
        if op in ("date", "time"):
            storage = _STORAGE[item.get("storage", "store" if "store" in item else "rtc")]
            make = ifr.date if op == "date" else ifr.time
            return make(s("prompt"), s("help"), question_id, varstore_id, offset, flags, storage,
                        self._extras(item))
        self.fail(f"unknown item {op!r}", item)

    def expression(self, e):
        if not isinstance(e, (list, tuple)) or not e:
            self.fail(f"{e!r} is not an expression")
        name, args = e[0], list(e[1:])
        if name == "eq":
            return ifr.eq_id_val(*args)
        if name == "eq_id":
            return ifr.eq_id_id(*args)
        if name == "in":
            return ifr.eq_id_val_list(args[0], list(args[1]))
        if name == "ref":
            return ifr.question_ref1(args[0])
        if name == "const":
            return ifr.constant(*args)
        if name == "string":
            return ifr.string_ref1(self.string(args[0]))
        if name == "rule":
            return ifr.rule_ref(args[0])
        if name == "cond":
            return ifr.conditional(*(self.expression(a) for a in args))
        if name in ifr.NULLARY and not args:
            return [ifr.Op(ifr.NULLARY[name])]
        if name in ("and", "or") and len(args) >= 2:
            return (ifr.and_ if name == "and" else ifr.or_)(*(self.expression(a) for a in args))
        if name in ifr.UNARY and len(args) == 1:
            return ifr.unary(ifr.UNARY[name], self.expression(args[0]))
        if name in ifr.BINARY and len(args) == 2:
            return ifr.binary(ifr.BINARY[name], self.expression(args[0]), self.expression(args[1]))
        self.fail(f"unknown expression {e!r}")


_VARIABLE_FLAGS = {"never_written": 0x02, "cache_only": 0x04, "efi": 0x1000, "name_value": 0x2000}


def read_variables(path):
    """The engine's variable table: {"guids": {alias: GUID}, "variables": [(index, name, GUID or alias,
    attributes, size, flags[, varstore id]), ...]} with the indices counting 0, 1, 2, ... without a gap."""
    from .blob import Variable

    table = read_literal(path)
    aliases = table.get("guids", {})
    variables = []
    for expected, row in enumerate(table.get("variables", [])):
        where = f"{path}: variable {expected}"
        if not isinstance(row, tuple) or len(row) not in (6, 7):
            raise DescriptionError(f"{where}: a row is (index, name, GUID, attributes, size, flags[, varstore id])")
        index, name, vendor, attributes, size, flag_words = row[:6]
        if index != expected:
            raise DescriptionError(f"{where}: the row says index {index}; the table must count 0, 1, 2, ...")
        flags = 0
        for word in flag_words.split():
            if word not in _VARIABLE_FLAGS:
                raise DescriptionError(f"{where}: unknown flag {word}")
            flags |= _VARIABLE_FLAGS[word]
        variables.append(Variable(name, aliases.get(vendor, vendor).upper(), attributes, row[6] if len(row) == 7 else 0,
                                  flags, size))
    return variables


def resolve_path(base, relative):
    return os.path.normpath(os.path.join(os.path.dirname(base), relative))
