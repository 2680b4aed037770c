"""Container arguments are converted from objects the call holds.

A dict, a mapping, a pair or a tuple given to either module may run Python
while it is converted: a value's __float__, __index__ or __complex__, a key's
__index__, __hash__ or __eq__, a sequence's __getitem__ that makes its items
afresh. That Python may empty the very container being converted. Every such
argument must still give the result of the same call with a plain container,
or a clean exception: never read an object after letting it go. The table
runs in a child interpreter with PYTHONMALLOC=debug, which fills freed memory,
so that such a read crashes the child rather than passing unnoticed.
"""

import json
import os
import re
import subprocess
import sys
import textwrap

TABLE = textwrap.dedent(
    r"""
    import collections.abc, json, warnings
    import numpy as np, tavrin3 as t3, ostrevan as o

    def fresh(n):  # a new number object, not one of Python's cached ones
        return type(n)(repr(n)) if isinstance(n, float) else int(str(n))

    class Clears:
        # A number whose conversion (by whichever route the argument's type
        # takes) first empties `box`, the container it came in.
        def __init__(self, box, n): self.box, self.n = box, n
        def __index__(self): self.box.clear(); return fresh(self.n)
        def __float__(self): self.box.clear(); return float(fresh(self.n))
        def __complex__(self): self.box.clear(); return complex(fresh(self.n))

    class Key:
        # An integer key whose conversion (__index__) empties `box`.
        def __init__(self, box, n): self.box, self.n = box, n
        def __hash__(self): return hash(self.n)
        def __eq__(self, other): return isinstance(other, Key) and other.n == self.n
        def __index__(self): self.box.clear(); return fresh(self.n)

    class HashKey(Key):
        # An integer key whose hashing and comparing empty `box`.
        def __hash__(self): self.box.clear(); return hash(self.n)
        def __eq__(self, other): self.box.clear(); return Key.__eq__(self, other)
        def __index__(self): return fresh(self.n)

    class Made:
        # A sequence whose items are made afresh at every read: nothing but
        # the reader holds them.
        def __init__(self, make): self.make = make
        def __len__(self): return len(self.make())
        def __getitem__(self, i):
            items = self.make()
            if i >= len(items): raise IndexError(i)
            return items[i]

    class Items(collections.abc.Mapping):
        # A mapping that is not a dict; items() gives its pairs as they stand,
        # a repeated key included.
        def __init__(self, pairs): self.pairs = pairs
        def __getitem__(self, key): return dict(self.pairs)[key]
        def __iter__(self): return iter([key for key, _ in self.pairs])
        def __len__(self): return len(self.pairs)
        def items(self): return list(self.pairs)

    def own_dict(make):  # a dict whose items are given the dict itself
        d = {}; d.update(make(d)); return d
    def own_list(make):
        l = []; l.extend(make(l)); return l
    def hashing_mapping():  # keys whose __hash__ and __eq__ empty the pairs
        pairs = []; pairs.extend([(HashKey(pairs, 1), fresh(300)), (HashKey(pairs, 1), fresh(301))])
        return Items(pairs)

    # --- the calls, each with the one container argument under test ---------
    def circuit():
        c = t3.QCircuit(); c << t3.H(0) << t3.CNOT(0, 1)
        inner = t3.QCircuit(); inner << t3.X(1)
        return c << inner
    def program():
        p = t3.QProg(); p << t3.H(0) << t3.CNOT(0, 1) << t3.measure(0, 0)
        return p
    def nested_program():  # its layers depend on the options: the circuit kept whole or expanded
        p = t3.QProg(); p << t3.H(0) << circuit() << t3.measure(0, 0)
        return p
    def backend():
        b = t3.ChipBackend(); b.chip_topology = [[0, 1]]; b.basic_gates = ["CZ", "U3"]
        return b
    def appended(pairs):
        main = o.Ostrevan(); main.set_Param([2]); main << t3.RY(0, main.Param([0]))
        sub = o.Ostrevan(); sub.set_Param([1]); sub << t3.RX(0, sub.Param([0]))
        whole = main.append(sub, pairs(main, sub))
        h = t3.Hamiltonian({"Z0": 1.0})
        return whole(np.array([0.3, 1.1])).expval_hamiltonian(h)

    sites = {
        "Hamiltonian(dict)": lambda m: str(t3.Hamiltonian(m)),
        "PauliOperator(dict)": lambda m: str(t3.PauliOperator(m)),
        "Hamiltonian(tuples)": lambda m: str(t3.Hamiltonian(m)),
        "PauliOperator(tuples)": lambda m: str(t3.PauliOperator(m)),
        "QuantumError(dict)": lambda m: sorted(t3.QuantumError(m).error_ops().items()),
        "QCircuit.layers_of_operation": lambda m: repr(circuit().layers_of_operation(m)),
        "QProg.layers_of_operation": lambda m: repr(nested_program().layers_of_operation(m)),
        "QCircuit.remap": lambda m: str(circuit().remap(m)),
        "QProg.remap qubit_map": lambda m: str(program().remap(m, {0: 1})),
        "QProg.remap cbit_map": lambda m: str(program().remap({0: 1}, m)),
        "transpile init_mapping": lambda m: str(t3.transpile(program(), chip_topology=[[0, 1]], init_mapping=m)),
        "transpile(backend) init_mapping": lambda m: str(t3.transpile(program(), backend(), m)),
        "ChipBackend.cz_groups": lambda m: (setattr(b := t3.ChipBackend(), "cz_groups", m), b.cz_groups)[1],
        "ChipBackend.cz_compensation":
            lambda m: (setattr(b := t3.ChipBackend(), "cz_compensation", m), b.cz_compensation)[1],
        "Ostrevan.append": lambda pairs: appended(pairs),
        "Ostrevan.set_Param": lambda dims: (c := o.Ostrevan(), c.set_Param(dims), c.get_Param_dims())[2],
    }

    def outcome(site, argument):
        try:
            return ["ok", repr(sites[site](argument))]
        except Exception as e:
            return [type(e).__name__, str(e)]

    # Each row: a site, the hostile argument (made when the row runs), and
    # the plain argument whose result it must give.
    rows = [
        ("Hamiltonian(dict)", "value __complex__",
         lambda: own_dict(lambda d: {"Z0": Clears(d, 0.5), "X1": Clears(d, 2)}), {"Z0": 0.5, "X1": 2}),
        ("PauliOperator(dict)", "value __complex__", lambda: own_dict(lambda d: {"Z0 Z1": Clears(d, 1.5)}),
         {"Z0 Z1": 1.5}),
        # A list is iterated as Python iterates it: the items its emptying
        # removed before they were reached are not converted.
        ("Hamiltonian(tuples)", "made items, qubit __index__, coefficient __complex__",
         lambda: own_list(lambda l: [Made(lambda: ["Z", [Clears(l, 0)], Clears(l, 0.5)]), ("X", [1], 2)]),
         [("Z", [0], 0.5)]),
        ("Ostrevan.set_Param", "item __index__", lambda: own_list(lambda l: [Clears(l, 2), 3]), [2]),
        ("PauliOperator(tuples)", "made items", lambda: [Made(lambda: ["XY", [fresh(300), fresh(301)], fresh(0.25)])],
         [("XY", [300, 301], 0.25)]),
        ("QuantumError(dict)", "value __float__",
         lambda: own_dict(lambda d: {"X": Clears(d, 0.1), "I": Clears(d, 0.9)}), {"X": 0.1, "I": 0.9}),
        ("QCircuit.layers_of_operation", "value __index__", lambda: own_dict(lambda d: {"all": Clears(d, 1)}),
         {"all": 1}),
        ("QProg.layers_of_operation", "value __index__", lambda: own_dict(lambda d: {"all": Clears(d, 1)}), {"all": 1}),
        ("QCircuit.remap", "key and value __index__", lambda: own_dict(lambda d: {Key(d, 0): Clears(d, 300)}),
         {0: 300}),
        ("QProg.remap qubit_map", "key and value __index__", lambda: own_dict(lambda d: {Key(d, 1): Clears(d, 300)}),
         {1: 300}),
        ("QProg.remap cbit_map", "key and value __index__", lambda: own_dict(lambda d: {Key(d, 0): Clears(d, 301)}),
         {0: 301}),
        ("transpile init_mapping", "key and value __index__",
         lambda: own_dict(lambda d: {Key(d, 0): Clears(d, 1), Key(d, 1): Clears(d, 0)}), {0: 1, 1: 0}),
        ("transpile(backend) init_mapping", "key and value __index__",
         lambda: own_dict(lambda d: {Key(d, 0): Clears(d, 1), Key(d, 1): Clears(d, 0)}), {0: 1, 1: 0}),
        ("ChipBackend.cz_groups", "made key pair, value __index__",
         lambda: own_dict(lambda d: {Made(lambda: [Clears(d, 0), Clears(d, 1)]): Clears(d, 300)}), {(0, 1): 300}),
        ("ChipBackend.cz_compensation", "key items __index__, made value pair",
         lambda: own_dict(lambda d: {(Clears(d, 0), Clears(d, 1)): Made(lambda: [Clears(d, 0.25), fresh(0.5)])}),
         {(0, 1): (0.25, 0.5)}),
        ("Ostrevan.append", "made placeholder pairs",
         lambda: lambda main, sub: [Made(lambda: [sub.Param([0]), main.Param([1])])],
         lambda main, sub: [(sub.Param([0]), main.Param([1]))]),
        # A mapping that is not a dict: its items made into a dict, so the
        # keys' __hash__ and __eq__ run, here emptying the mapping's pairs.
        # (A mapping that is not a dict is a sequence to Python, so a call with
        # a list overload before its mapping one, such as QCircuit.remap,
        # takes its keys as that list.)
        ("QProg.remap qubit_map", "mapping, key __hash__ and __eq__", hashing_mapping, {1: 301}),
    ]

    got = {}
    for site, how, hostile, plain in rows:
        got[f"{site}: {how}"] = [outcome(site, hostile()), outcome(site, plain)]

    # The layers rows see the value read: their layers differ by option.
    options = {site: [outcome(site, {"all": 0}), outcome(site, {"all": 1})]
               for site in ("QCircuit.layers_of_operation", "QProg.layers_of_operation")}

    # The issue's own cases: a conversion that fails after emptying its dict
    # is a clean refusal; made placeholder pairs give the plain result.
    class V:
        def __float__(self): M.clear(); return 1
    M = {"Z0": V()}
    got["Hamiltonian(dict): __float__ returns an int"] = [outcome("Hamiltonian(dict)", M), None]
    class W:
        def __index__(self): N.clear(); raise ValueError("no")
    N = {"all": W()}
    got["QCircuit.layers_of_operation: __index__ raises"] = [outcome("QCircuit.layers_of_operation", N), None]
    N = {"all": W()}
    got["QProg.layers_of_operation: __index__ raises"] = [outcome("QProg.layers_of_operation", N), None]

    # A mapping with a repeated key gives what dict(m.items()) gives (the last
    # value wins); a list key is refused, as dict() refuses it.
    repeated = {
        "QProg.remap qubit_map": Items([(1, 300), (1, 302)]),
        "QProg.remap cbit_map": Items([(0, 300), (0, 301)]),
        "ChipBackend.cz_groups": Items([((0, 1), 5), ((0, 1), 7), ((1, 2), 9)]),
        "ChipBackend.cz_groups list key": Items([([0, 1], 5)]),
        "ChipBackend.cz_compensation list key": Items([([0, 1], (0.5, 0.25))]),
    }
    def as_dict(m):
        try:
            return dict(m.items())
        except Exception as e:
            return e
    mappings = {}
    for name, m in repeated.items():
        site = name.replace(" list key", "")
        plain = as_dict(m)
        mappings[name] = [outcome(site, m),
                          outcome(site, plain) if isinstance(plain, dict) else [type(plain).__name__, str(plain)]]

    # The accessors' signatures, as every member's: methods of ChipBackend.
    signatures = {}
    for name in ("cz_groups", "cz_compensation", "basic_gates"):
        prop = getattr(t3.ChipBackend, name)
        try:
            setattr(t3.ChipBackend(), name, 5)
            refused = "accepted"
        except TypeError as e:
            refused = str(e)
        signatures[name] = [prop.fget.__doc__.strip(), prop.fset.__doc__.strip(), refused]

    # The sets form, whose array param_group_total's __index__ changes in
    # place: refused before any value is read, and NumPy's cast never runs
    # (a ComplexWarning handler here would resize the array mid-cast).
    h = t3.Hamiltonian({"Z0": 1.0})
    class Group:
        def __init__(self, act): self.act = act
        def __index__(self): self.act(); return 2
    def flip(a): a.dtype = np.complex64
    def reshape(a): a.shape = (4,)
    def shrink(a): a.resize(1, refcheck=False)
    changed = {}
    for method in ("get_gradients", "get_gradients_and_expectation"):
        for act in (flip, reshape, shrink):
            c = o.Ostrevan(); c.set_Param([2]); c << t3.RY(0, c.Param([0])) << t3.RX(0, c.Param([1]))
            a = np.array([[0.3, 1.2], [0.7, -0.4]])
            with warnings.catch_warnings():
                warnings.simplefilter("always")
                warnings.showwarning = lambda *args, **kw: a.resize(10**6, refcheck=False)
                try:
                    getattr(c, method)(a, h, Group(lambda: act(a)), o.ADJOINT_DIFF)
                    changed[f"{method}/{act.__name__}"] = ["ok", ""]
                except Exception as e:
                    changed[f"{method}/{act.__name__}"] = [type(e).__name__, str(e)]

    # A batch too large for memory: MemoryError naming the call, the values
    # and the size (beyond any address space, so no system can give it).
    c = o.Ostrevan(); c.set_Param([2, 3]); c << t3.RX(0, c.Param([1, 2]))
    try:
        c(np.broadcast_to(np.zeros((2, 3)), (2**45, 2, 3)))
        memory = ["accepted", ""]
    except Exception as e:
        memory = [type(e).__name__, str(e)]

    print(json.dumps({"rows": got, "options": options, "mappings": mappings, "signatures": signatures,
                      "changed": changed, "memory": memory}))
    """
)


def run_table_code(code):
    env = dict(os.environ, PYTHONMALLOC="debug")
    proc = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=300, env=env)
    assert proc.returncode == 0, proc.stderr[-3000:]
    return json.loads(proc.stdout.splitlines()[-1])


def run_table():
    return run_table_code(TABLE)


def test_container_arguments_hold_what_they_convert():
    result = run_table()

    rows = result["rows"]
    for name, (hostile, plain) in rows.items():
        if plain is None:
            continue
        assert plain[0] == "ok", (name, plain)
        assert hostile == plain, name
    # The issue's own cases: clean refusals of a conversion that failed.
    for name in ("Hamiltonian(dict): __float__ returns an int", "QCircuit.layers_of_operation: __index__ raises",
                 "QProg.layers_of_operation: __index__ raises"):
        kind, text = rows[name][0]
        assert kind == "TypeError" and "incompatible" in text, (name, kind, text)

    for site, (whole, expanded) in result["options"].items():
        assert whole[0] == expanded[0] == "ok", site
        assert re.sub(r"_\d+", "", whole[1]) != re.sub(r"_\d+", "", expanded[1]), site

    mappings = result["mappings"]
    for name, (got, expected) in mappings.items():
        assert got == expected, name
    assert mappings["QProg.remap qubit_map"][0][0] == "ok" and "q_302" in mappings["QProg.remap qubit_map"][0][1]
    assert mappings["ChipBackend.cz_groups"][0] == ["ok", repr({(0, 1): 7, (1, 2): 9})]
    for name in ("ChipBackend.cz_groups list key", "ChipBackend.cz_compensation list key"):
        assert mappings[name][0] == ["TypeError", "unhashable type: 'list'"], name

    signatures = result["signatures"]
    for name, (getter, setter, refused) in signatures.items():
        assert getter.startswith("(self: tavrin3.ChipBackend) -> "), (name, getter)
        assert setter.startswith("(self: tavrin3.ChipBackend, arg0: ") and setter.endswith(") -> None"), (name, setter)
        assert refused.startswith("(): incompatible function arguments") or "incompatible" in refused, (name, refused)
        assert setter in refused, (name, refused)
    assert "Mapping[" in signatures["cz_groups"][1] and "Mapping[" in signatures["cz_compensation"][1]

    for cell, (kind, text) in result["changed"].items():
        method, act = cell.split("/")
        change = {
            "flip": "the array's dtype changed from float64 to complex64",
            "reshape": "the array's shape changed from {2, 2} to {4}",
            "shrink": "the array's shape changed from {2, 2} to {1}",
        }[act]
        assert [kind, text] == ["RuntimeError", f"Ostrevan.{method} : {change} after the argument was converted, "
                                                "before the values were taken; nothing is read"], cell

    assert result["memory"] == [
        "MemoryError", "Ostrevan.__call__ : unable to allocate 1.50 PiB for the 211106232532992 values taken from "
                       "the array of shape {35184372088832, 2, 3}"]


# Terms in the order their maps give them: an unordered map sized for its
# items before it is filled, as pybind11 sizes it. Other bucket counts give
# another order, in the texts, the KestalIR of a Hamiltonian, the commuting
# groups and the last bits of expectation values.
ORDERED_TERMS = [
    ({"Z0 Z1": -0.718223, "X1": 0.358778, "Y1": 0.633523, "Y0 Y1": 0.959825, "Z0 X1": -0.520132, "Z1": -0.82067,
      "Z0": 0.789614},
     "{ qbit_total = 2, pauli_with_coef_s = { 'Z0 ':0.789614 + 0j, 'Z1 ':-0.82067 + 0j, 'Z0 X1 ':-0.520132 + 0j, "
     "'Y0 Y1 ':0.959825 + 0j, 'Y1 ':0.633523 + 0j, 'X1 ':0.358778 + 0j, 'Z0 Z1 ':-0.718223 + 0j, } }"),
    ({"X0 X1": 0.25, "Y0 Y1": 0.25, "Z0 Z1": 0.5, "Z0": -0.125, "Z1": -0.125, "X2": 1.0, "Z1 Z2": 0.75, "Y2 X0": 0.3},
     "{ qbit_total = 3, pauli_with_coef_s = { 'X0 Y2 ':0.3 + 0j, 'Z1 Z2 ':0.75 + 0j, 'Z1 ':-0.125 + 0j, "
     "'Z0 ':-0.125 + 0j, 'Z0 Z1 ':0.5 + 0j, 'Y0 Y1 ':0.25 + 0j, 'X2 ':1 + 0j, 'X0 X1 ':0.25 + 0j, } }"),
    ({"Z0 Z1 Z2": 1.5, "X0": 1.0, "X1": 1.0, "X2": 1.0, "Y0 Z1": 0.5, "Z3": 0.2},
     "{ qbit_total = 4, pauli_with_coef_s = { 'Z3 ':0.2 + 0j, 'Y0 Z1 ':0.5 + 0j, 'X2 ':1 + 0j, 'X0 ':1 + 0j, "
     "'X1 ':1 + 0j, 'Z0 Z1 Z2 ':1.5 + 0j, } }"),
]
ORDERED_ERRORS = [
    ({"XX": 0.01, "YY": 0.02, "ZZ": 0.03, "XZ": 0.04, "ZX": 0.05, "II": 0.85}, ["ZX", "ZZ", "XZ", "YY", "II", "XX"]),
    ({"IX": 0.1, "XI": 0.1, "YY": 0.1, "ZI": 0.1, "IZ": 0.1, "II": 0.5}, ["II", "ZI", "IZ", "YY", "XI", "IX"]),
]


def test_dict_terms_keep_the_order_of_their_maps(t3):
    for terms, text in ORDERED_TERMS:
        assert str(t3.Hamiltonian(terms)) == text
        assert str(t3.PauliOperator(terms)) == text
    for probabilities, order in ORDERED_ERRORS:
        assert list(t3.QuantumError(probabilities).error_ops()) == order


# Lists of indices, sizes and labels are converted as pybind11 converts a
# list: the length asked first (so its own error, or NumPy's for a 0-d
# array), the list sized for it, then the items iterated.
WRONG_LISTS = textwrap.dedent(
    r"""
    import json
    import numpy as np, tavrin3 as t3, ostrevan as o

    class LenRaises:
        def __init__(self, error): self.error = error
        def __len__(self): raise self.error
        def __getitem__(self, i):
            if i >= 2: raise IndexError(i)
            return [1, 0][i]
    class LenLies:
        def __init__(self, n): self.n = n
        def __len__(self): return self.n
        def __getitem__(self, i):
            if i >= 3: raise IndexError(i)
            return [1, 0, 1][i]

    def circuit():
        c = o.Ostrevan(); c.set_Param([2, 2]); c << t3.RY(0, c.Param([0, 1])) << t3.RX(1, c.Param([1, 0]))
        return c
    h = t3.Hamiltonian({"Z0 Z1": 1.0, "X0": 0.5})
    batch = circuit()(np.arange(12.0).reshape(3, 2, 2) / 10)
    batch.expval_hamiltonian(h)
    grads = circuit().get_gradients(np.arange(4.0) / 10, h, o.ADJOINT_DIFF)
    def set_param(a):
        c = o.Ostrevan(); c.set_Param(a); return c.get_Param_dims()
    def set_labels(a):
        c = o.Ostrevan(); c.set_Param([2, 2], a); return "set"
    sites = {
        "set_Param": set_param,
        "set_Param labels": set_labels,
        "Param": lambda a: str(circuit().Param(a)),
        "Param label": lambda a: str(circuit().Param(a, "x")),
        "OTRResult.at": lambda a: str(batch.at(a)),
        "OTRResult.expval_at": lambda a: batch.expval_at(a),
        "expval_hamiltonian(idx_s)": lambda a: batch.expval_hamiltonian(h, a),
        "ResGradients.at": lambda a: grads.at(a),
        "Ostrevan.append": lambda a: str(circuit().append(circuit(), a)),
    }
    inputs = {
        "0-d array": lambda: np.array(3),
        "__len__ raises TypeError": lambda: LenRaises(TypeError("no length")),
        "__len__ raises ValueError": lambda: LenRaises(ValueError("no length")),
        "__len__ too large for a list": lambda: LenLies(2**62),
        "__len__ too small": lambda: LenLies(1),
        "2-d array": lambda: np.array([[1, 0], [0, 1]]),
        "str": lambda: "10",
        "bytes": lambda: b"10",
        "float items": lambda: [1.0, 0.0],
        "set": lambda: {1},
        "generator": lambda: (i for i in [1, 0]),
    }
    table = {}
    for site, call in sites.items():
        for name, make in inputs.items():
            try:
                table[f"{site} / {name}"] = ["ok", repr(call(make()))]
            except Exception as e:
                table[f"{site} / {name}"] = [type(e).__name__, str(e)]
    print(json.dumps(table))
    """
)


def test_wrong_lists_are_refused_as_pybind11_refuses_them():
    table = run_table_code(WRONG_LISTS)
    sites = {key.split(" / ")[0] for key in table}
    for site in sites:
        def got(name):
            return table[f"{site} / {name}"]
        assert got("0-d array") == ["TypeError", "len() of unsized object"], site
        assert got("__len__ raises TypeError") == ["TypeError", "no length"], site
        assert got("__len__ raises ValueError") == ["ValueError", "no length"], site
        assert got("__len__ too large for a list")[0] == "ValueError", site
        method = site.split(".")[-1].split(" ")[0].split("(")[0]
        # (Param also takes a label alone, which a str or bytes matches.)
        wrong = ("2-d array", "float items") if method == "Param" else ("2-d array", "str", "bytes", "float items")
        for name in wrong:
            kind, text = got(name)
            assert kind == "TypeError" and text.startswith(f"{method}(): incompatible function arguments"), \
                (site, name, kind, text)
    # A lying length only sizes the list: every item iterated is read.
    assert table["OTRResult.at / __len__ too small"][1].startswith(
        "vector: OTRResult: batch index [1, 0, 1] has 3 entries")
    assert table["set_Param / set"] == ["ok", "[1]"]
    assert table["set_Param / generator"] == ["ok", "[1, 0]"]
