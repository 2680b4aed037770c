"""Arrays of parameter values: which shapes a call and the gradient methods take,
what they read from them, and the warnings a call gives.

A call takes one parameter set in an array of as many dimensions as the
parameter (its first values, row-major; the rest ignored with a warning), or a
batch of sets of the parameter's element count with the batch dimensions
first; the gradient methods take exactly the number of values their sets hold,
in any shape, read row-major. Every value read is judged against the same set
given alone.
"""

import subprocess
import sys
import textwrap
import warnings

import numpy as np
import pytest

import ostrevan as o
import tavrin3 as t
from child_process import run_child

H = t.Hamiltonian(t.PauliOperator({"Z0 Z1": 0.8, "X0": -0.5, "Y1": 0.3}))


def circuit(dims):
    """Every element drives its own rotation, so each value changes the result."""
    c = o.Ostrevan()
    c.set_Param(list(dims))
    for k, index in enumerate(np.ndindex(*dims)):
        gate = (t.RX, t.RY, t.RZ)[k % 3]
        c << gate(k % 2, c.Param(list(index)))
        if k % 2:
            c << t.CNOT(0, 1)
    return c


def single_set(c, dims, block):
    """Expectation value and gradients of one set, given alone in the parameter's shape."""
    value = c(block.reshape(dims)).expval_hamiltonian(H)[0]
    expectation, gradients = c.get_gradients_and_expectation(block.copy(), H, o.ADJOINT_DIFF).data()
    assert expectation == pytest.approx(value, abs=1e-12)  # two paths to one value
    return value, np.array(gradients)


# dims, array shape, what a call gives (its batch shape, or the exception),
# how many sets the gradient methods read from it (None: no count fits), and
# how many values a call ignores (a single set longer than the parameter).
SHAPES = [
    ((2, 3), (2, 3), [1], 1, 0),                 # one set, shaped
    ((2, 3), (6,), IndexError, 1, 0),            # one set, flat: gradients only
    ((2, 3), (4, 2, 3), [4], 4, 0),              # batch, shaped
    ((2, 3), (2, 2, 2, 3), [2, 2], 4, 0),        # two batch dimensions
    ((2, 3), (4, 6), [1], 4, 18),                # for a call, one set of 24 values
    ((2, 3), (24,), IndexError, 4, 0),           # batch, all flat: gradients only
    ((2, 3), (3, 2), [1], 1, 0),                 # one set in another shape, read row-major
    ((2, 3), (4, 3, 2), [4], 4, 0),              # sets of another shape, 6 values each
    ((2, 3), (4, 2, 5), RuntimeError, None, 0),  # sets of 10 values would straddle the blocks
    ((2, 3), (7,), IndexError, None, 0),         # extra value
    ((2, 3), (2, 4), [1], None, 2),              # extra values in one set
    ((2, 3), (3, 3), [1], None, 3),
    ((2, 3), (1, 3), RuntimeError, None, 0),     # partial set
    ((2, 3), (), IndexError, None, 0),           # 0-d
    ((2, 3), (0,), IndexError, 0, 0),            # empty
    ((2, 3), (0, 2, 3), [0], 0, 0),              # empty batch
    ((3,), (3,), [1], 1, 0),                     # one set, flat is shaped
    ((3,), (1, 3), [1], 1, 0),                   # a batch of one
    ((3,), (4, 3), [4], 4, 0),
    ((3,), (12,), [1], 4, 9),                    # four sets one after another: one set for a call
    ((3,), (4,), [1], None, 1),                  # extra value
    ((3,), (2,), RuntimeError, None, 0),         # partial set
    ((3,), (5, 2), RuntimeError, None, 0),       # partial sets
    ((3,), (3, 2), RuntimeError, 2, 0),          # sets of 2 values, right count for two
    ((3,), (), IndexError, None, 0),
    ((3,), (0,), RuntimeError, 0, 0),            # fewer values than one set
    ((3,), (0, 3), [0], 0, 0),
]


@pytest.mark.parametrize("dims, shape, call, sets, ignored", SHAPES, ids=[f"{d}-{s}" for d, s, *_ in SHAPES])
def test_shapes_through_call_and_gradients(dims, shape, call, sets, ignored):
    c = circuit(dims)
    size = int(np.prod(dims))
    values = np.random.default_rng(sum(shape) + 7 * len(shape)).uniform(-np.pi, np.pi, shape)
    flat = values.reshape(-1)
    call_sets = int(np.prod(call)) if isinstance(call, list) else 0
    reference = [single_set(c, dims, flat[k * size:(k + 1) * size]) for k in range(max(sets or 0, call_sets))]

    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        if isinstance(call, list):
            result = c(values)
            got = result.expval_hamiltonian(H)
            assert len(got) == call_sets
            np.testing.assert_allclose(got, [r[0] for r in reference[:call_sets]], atol=1e-12)
            for k, index in enumerate(np.ndindex(*call)):
                assert result.expval_at(list(index)) == got[k]
        else:
            with pytest.raises(call) as info:
                c(values)
            text = str(info.value)
            shape_text = "{" + ", ".join(map(str, shape)) + "}"
            if call is IndexError:
                assert text.startswith(f"vector: the array of shape {shape_text} has {len(shape)} dimension(s), "
                                       "fewer than the parameter's ")
            else:
                assert text.startswith(f"Ostrevan.apply_params : the array of shape {shape_text} ")
            assert str(dims[-1]) in text
    # A set longer than the parameter is read, and the caller told what was left.
    assert [str(w.message) for w in caught] == ([
        f"Ostrevan.__call__ : the array of shape {{{', '.join(map(str, shape))}}} is one parameter set of "
        f"dimensions {{{', '.join(map(str, dims))}}}: its first {size} values are read in row-major order and the "
        f"other {ignored} {'value is' if ignored == 1 else 'values are'} ignored."] if ignored else [])
    assert all(w.category is UserWarning for w in caught)

    for method in (c.get_gradients, c.get_gradients_and_expectation):
        name = method.__name__
        for n in sorted({1, (sets or 0) + 1} | ({sets} if sets is not None else set())):
            forms = [(n, lambda: method(values, H, n, o.ADJOINT_DIFF))]
            if n == 1:
                forms.append((None, lambda: method(values, H, o.ADJOINT_DIFF)))
            for count, run in forms:
                with warnings.catch_warnings(record=True) as caught:
                    warnings.simplefilter("always")
                    if n != sets:
                        with pytest.raises(RuntimeError) as info:
                            run()
                        text = str(info.value)
                        assert text.startswith(f"Ostrevan.{name} : total of params should be same with total "
                                               "of parameter which self used. ")
                        assert f"holds {flat.size} value" in text and "in any shape" in text
                        assert not caught  # refused before the warning
                        continue
                    got = run()
                assert len(caught) == (1 if len(shape) >= 2 else 0)
                per_set = [got] if count is None else [got.at(k) for k in range(len(got))]
                assert len(per_set) == sets
                for one, (value, gradients) in zip(per_set, reference):
                    np.testing.assert_allclose(one.gradients(), gradients, atol=1e-12)
                    if name == "get_gradients_and_expectation":
                        assert one.expectation_val() == pytest.approx(value, abs=1e-12)


@pytest.mark.parametrize("dims, view", [
    ((3,), lambda v: v[::-2]),                          # strided, reversed
    ((2, 3), lambda v: v.reshape(4, 3).T),              # transposed: shape (3, 4)
    ((2, 3), lambda v: v.reshape(2, 6)[:, 1:]),         # a slice of rows
    ((2, 2), lambda v: np.broadcast_to(v[:2], (5, 2))),  # repeated rows
], ids=["reversed", "transposed", "sliced", "broadcast"])
def test_a_long_set_in_any_layout_reads_its_first_values(dims, view):
    c = circuit(dims)
    values = view(np.random.default_rng(3).uniform(-np.pi, np.pi, 12))
    size = int(np.prod(dims))
    assert not values.flags.c_contiguous and values.size > size
    first = np.ascontiguousarray(values).reshape(-1)[:size]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        got = c(values).expval_hamiltonian(H)
    assert len(caught) == 1 and f"the other {values.size - size} values are ignored" in str(caught[0].message)
    np.testing.assert_allclose(got, [single_set(c, dims, first)[0]], atol=1e-12)


def unaligned(v):
    """The values in a buffer that starts one byte past an 8-byte boundary."""
    out = np.frombuffer(bytearray(v.nbytes + 1), dtype=np.float64, offset=1, count=v.size).reshape(v.shape)
    out[...] = v
    assert not out.flags.aligned
    return out


@pytest.mark.parametrize("view", [
    np.asfortranarray,
    lambda v: np.flip(np.flip(v).copy()),                   # negative strides
    lambda v: np.repeat(v, 2, axis=1)[:, ::2],              # every other row
    lambda v: np.broadcast_to(v[1], v.shape),               # one set repeated
    unaligned,
    lambda v: unaligned(v)[::-1],
], ids=["fortran", "reversed", "strided", "broadcast", "unaligned", "unaligned-reversed"])
def test_batches_in_any_layout_read_as_their_dense_copy(view):
    c = circuit((2, 3))
    values = view(np.random.default_rng(11).uniform(-np.pi, np.pi, (4, 2, 3)))
    dense = np.ascontiguousarray(values)
    assert values.shape == dense.shape
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the gradient methods' warning about three dimensions
        assert c(values).expval_hamiltonian(H) == c(dense).expval_hamiltonian(H)
        for method in (c.get_gradients, c.get_gradients_and_expectation):
            assert method(values, H, 4, o.ADJOINT_DIFF).data() == method(dense, H, 4, o.ADJOINT_DIFF).data()


def test_a_long_set_warning_turned_into_an_error_stops_the_call():
    c = circuit((3,))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(UserWarning, match=r"^Ostrevan.__call__ : the array of shape \{5\} .* the other 2 values "
                                              r"are ignored\.$"):
            c(np.zeros(5))
        assert len(c(np.zeros(3)).expval_hamiltonian(H)) == 1  # an exact set does not warn


def test_refusals_name_the_shapes_that_would_be_taken():
    c = circuit((2,))
    refusals = [
        ((1,), "Ostrevan.apply_params : the array of shape {1} holds 1 value, fewer than the 2 of one parameter set "
               "of dimensions {2}"),
        ((3, 1), "Ostrevan.apply_params : the array of shape {3, 1} is a batch of sets of shape {1}, but one "
                 "parameter set of dimensions {2} holds 2 values; pass the batch dimensions first and then 2 values "
                 "per set, such as the shape {k, 2}"),
    ]
    for shape, text in refusals:
        with pytest.raises(RuntimeError) as info:
            c(np.zeros(shape))
        assert str(info.value) == text
    for bad in (np.array([0.1, 0.2, 0.3]), np.array([0.1, 0.2, 0.3, 0.4])):
        with pytest.raises(RuntimeError) as info:
            c.get_gradients(bad, H, o.ADJOINT_DIFF)
        assert str(info.value) == (
            "Ostrevan.get_gradients : total of params should be same with total of parameter which self used. "
            f"The array of shape {{{bad.size}}} holds {bad.size} values; this form takes one set of the parameter "
            "of dimensions {2}, 2 values in any shape, read in row-major order (several sets go with "
            "param_group_total).")
    with pytest.raises(RuntimeError) as info:
        c.get_gradients(np.zeros(5), H, 2, o.ADJOINT_DIFF)
    assert str(info.value).endswith("The array of shape {5} holds 5 values; this form takes 2 sets of the "
                                    "parameter of dimensions {2}, 4 values in any shape, read in row-major order.")
    unshaped = o.Ostrevan()
    unshaped << t.H(0)
    with pytest.raises(RuntimeError, match=r"the parameter has no dimensions yet; give them with set_Param first"):
        unshaped(np.zeros(1))
    assert unshaped(np.zeros(0)).expval_hamiltonian(H) == []


# --- warnings -------------------------------------------------------------------

NO_MEASURES = ("Warning: There is no measure nodes for excuting expectation with noise model. Here, append all "
               "measure operations for all qubits\n")
NO_SHOTS = ("Warning: shots is 0 with a noise model: no term is measured, and every term with Pauli letters adds 0 "
            "to the expectation value\n")


def test_noise_warnings_once_per_expectation_value(capfd):
    # Every expectation value is its own evaluation: a batch of four circuits
    # writes each warning four times, one circuit of it once.
    c = circuit((3,))
    batch = c(np.random.default_rng(5).uniform(-1, 1, (4, 3)))
    model = t.NoiseModel()
    model.add_all_qubit_quantum_error(t.depolarizing_error(0.05), t.GateType.CNOT_GATE)
    capfd.readouterr()
    cases = [
        (lambda: batch.expval_hamiltonian(H, 50, model), [NO_MEASURES] * 4),
        (lambda: batch.expval_pauli_operator(t.PauliOperator({"Z0": 1.0}), 50, model), [NO_MEASURES] * 4),
        (lambda: batch.expval_hamiltonian(H, [2], 50, model), [NO_MEASURES]),
        (lambda: batch.expval_pauli_operator(t.PauliOperator({"Z0": 1.0}), [1], 50, model), [NO_MEASURES]),
        (lambda: batch.expval_hamiltonian(H, 0, model), [NO_MEASURES, NO_SHOTS] * 4),
        (lambda: batch.expval_hamiltonian(H), []),
    ]
    for run, expected in cases:
        for _ in range(2):  # as often on every call, not once per process
            run()
            err = capfd.readouterr().err
            assert [line + "\n" for line in err.splitlines()] == expected


def test_gradient_warning_once_per_call_for_a_batch():
    c = circuit((2, 3))
    values = np.random.default_rng(9).uniform(-1, 1, (5, 2, 3))
    for method in (c.get_gradients, c.get_gradients_and_expectation):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            assert len(method(values, H, 5, o.ADJOINT_DIFF)) == 5
            assert len(method(values[0], H, o.ADJOINT_DIFF).gradients()) == 6
        assert [w.category for w in caught] == [UserWarning, UserWarning]
        assert all(str(w.message) == f"Ostrevan.{method.__name__} : The input parameter A is not a "
                   "one-dimensional array." + " " * 25 + "The elements of A will be processed in row-major order."
                   for w in caught)


# --- warning handlers that change what the call checked, in a child interpreter ---------

# A warning runs the caller's Python before the call reads its values. Each
# handler changes the parameter (or the array) the values were checked
# against; the call must refuse, naming the change, instead of reading on
# with the counts it checked. Handlers that change nothing, or raise, stop or
# pass the call as without them.
WARNING_HANDLERS = """
    import json, logging, warnings
    import numpy as np, ostrevan as o, tavrin3 as t
    h = t.Hamiltonian(t.PauliOperator({"Z0": 1.0, "X0": 0.5}))

    def make():
        c = o.Ostrevan(); c.set_Param([2]); c << t.RY(0, c.Param([0])) << t.RX(0, c.Param([1]))
        return c

    def grow(c, a): c.set_Param([100000])
    def grow_2d(c, a): c.set_Param([300, 400])
    def grow_and_add(c, a):
        c.set_Param([7]); c << t.RX(0, c.Param([6]))
    def shrink(c, a): c.set_Param([1])
    def resize_array(c, a): a.resize(1, refcheck=False)
    def same_dims(c, a): c.set_Param([2], ["again"])
    def raises(c, a): raise KeyError("from the handler")
    handlers = [grow, grow_2d, grow_and_add, shrink, resize_array, same_dims, raises]

    # Each site, with an array that makes it warn: a call given one long set,
    # and the gradient methods given values of two dimensions.
    sites = {
        "__call__": (lambda c, a: c(a).expval_hamiltonian(h)[0], lambda: np.array([0.3, 1.2, 5.0])),
        "get_gradients": (lambda c, a: c.get_gradients(a, h, o.ADJOINT_DIFF).gradients(),
                          lambda: np.array([[0.3, 1.2]])),
        "get_gradients (sets)": (lambda c, a: c.get_gradients(a, h, 2, o.ADJOINT_DIFF).data(),
                                 lambda: np.array([[0.3, 1.2], [0.7, -0.4]])),
        "get_gradients_and_expectation": (
            lambda c, a: c.get_gradients_and_expectation(a, h, o.ADJOINT_DIFF).data(),
            lambda: np.array([[0.3, 1.2]])),
        "get_gradients_and_expectation (sets)": (
            lambda c, a: c.get_gradients_and_expectation(a, h, 2, o.ADJOINT_DIFF).data(),
            lambda: np.array([[0.3, 1.2], [0.7, -0.4]])),
    }

    def outcome(site, handler, through_logging=False):
        run, values = sites[site]
        c, a = make(), values()
        with warnings.catch_warnings():
            warnings.simplefilter("always")
            if through_logging:
                class Changing(logging.Handler):
                    def emit(self, record): handler(c, a)
                logging.captureWarnings(True)
                logger = logging.getLogger("py.warnings")
                logger.addHandler(Changing()); logger.propagate = False
            else:
                warnings.showwarning = lambda *args, **kwargs: handler(c, a)
            try:
                return ["ok", repr(run(c, a))]
            except Exception as e:
                return [type(e).__name__, str(e)]
            finally:
                logging.captureWarnings(False)

    plain = {site: outcome(site, lambda c, a: None) for site in sites}
    got = {f"{site}/{handler.__name__}": outcome(site, handler) for site in sites for handler in handlers}
    got.update({f"{site}/grow (logging)": outcome(site, grow, True) for site in sites})
    print(json.dumps({"plain": plain, "got": got}))
"""


def test_a_warning_handler_that_changes_the_parameter_refuses_the_call():
    result = run_child(WARNING_HANDLERS)
    plain, got = result["plain"], result["got"]
    changed = {
        "grow": "the parameter's dimensions changed from {2} to {100000} while the warning was handled",
        "grow (logging)": "the parameter's dimensions changed from {2} to {100000} while the warning was handled",
        "grow_2d": "the parameter's dimensions changed from {2} to {300, 400} while the warning was handled",
        "grow_and_add": "the parameter's dimensions changed from {2} to {7} while the warning was handled",
        "shrink": "the parameter's dimensions changed from {2} to {1} while the warning was handled",
    }
    for site in plain:
        assert plain[site][0] == "ok", plain[site]
        method = site.split(" ")[0]
        for handler, text in changed.items():
            kind, message = got[f"{site}/{handler}"]
            assert kind == "RuntimeError" and message.startswith(f"Ostrevan.{method} : {text}, after the values "
                                                                 "were checked against them; nothing is read"), \
                (site, handler, kind, message)
        array_shape = "{3}" if site == "__call__" else ("{1, 2}" if "sets" not in site else "{2, 2}")
        assert got[f"{site}/resize_array"] == [
            "RuntimeError", f"Ostrevan.{method} : the array's shape changed from {array_shape} to {{1}} while the "
                            "warning was handled, after the values were checked against it; nothing is read"]
        assert got[f"{site}/same_dims"] == plain[site]  # labels only: read as without the handler
        assert got[f"{site}/raises"] == ["KeyError", "'from the handler'"]


# --- Python run anywhere in a call, in a child interpreter ----------------------------

# Python can run in the middle of a call by other routes than the call's own
# warning: NumPy's warning were the values cast (after a handler or an
# argument's __index__ flipped the array's dtype in place; such an array is
# refused instead, and NumPy's warning never comes), and a garbage
# collection, whose finalizers and gc.callbacks run at any allocation. Each
# route below changes the parameter there: far beyond the values the call
# holds, or by one element that a new gate reads. Every cell must end in a
# clean refusal or in the result of the same call without the route.
MID_CALL_ROUTES = """
    import gc, json, warnings
    import numpy as np, ostrevan as o, tavrin3 as t
    h = t.Hamiltonian(t.PauliOperator({"Z0": 1.0, "X0": 0.5}))

    def make():
        c = o.Ostrevan(); c.set_Param([2]); c << t.RY(0, c.Param([0])) << t.RX(0, c.Param([1]))
        return c

    def grow_far(c): c.set_Param([10**7])
    def grow_by_one(c):
        c.set_Param([3]); c << t.RX(0, c.Param([2]))

    class Group:  # param_group_total, running the route's code when converted
        def __init__(self, n, hook): self.n, self.hook = n, hook
        def __index__(self):
            self.hook(); return self.n

    class Garbage:  # a cycle, so only a collection finalizes it
        def __init__(self, act): self.act, self.me = act, self
        def __del__(self): self.act()

    def arm_collection(act, through_callback):
        done = []
        def once(*args):
            if not done:
                done.append(1); act()
        if through_callback:
            gc.callbacks.append(once)
        else:
            gc.disable(); Garbage(once); gc.enable()
        gc.set_threshold(1)  # the next allocation collects

    def flip(a): a.dtype = np.complex64  # same item size: the shape stays
    numpy_warning = lambda category: category.__name__ == "ComplexWarning"
    ours = lambda category: category is UserWarning

    # Each route: what runs at a warning (given its category), and what runs
    # while param_group_total is converted.
    routes = {
        "grow at the call's warning": lambda c, a, grow: {"warn": lambda w: ours(w) and grow(c)},
        "flip at the call's warning, grow at NumPy's": lambda c, a, grow: {
            "warn": lambda w: flip(a) if ours(w) else numpy_warning(w) and grow(c)},
        "__index__ flips, grow at NumPy's warning": lambda c, a, grow: {
            "index": lambda: flip(a), "warn": lambda w: numpy_warning(w) and grow(c)},
        "collection at the call's warning, finalizer": lambda c, a, grow: {
            "warn": lambda w: ours(w) and arm_collection(lambda: grow(c), False)},
        "collection at the call's warning, gc.callbacks": lambda c, a, grow: {
            "warn": lambda w: ours(w) and arm_collection(lambda: grow(c), True)},
        "collection armed by __index__, finalizer": lambda c, a, grow: {
            "index": lambda: arm_collection(lambda: grow(c), False)},
        "collection armed by __index__, gc.callbacks": lambda c, a, grow: {
            "index": lambda: arm_collection(lambda: grow(c), True)},
    }

    call = lambda c, a, n: c(a).expval_hamiltonian(h)[0]
    sites = {  # the call and its values; the number of sets for the forms that take one
        "__call__": (call, lambda: np.array([0.3, 1.2, 5.0]), None),
        "__call__ (strided)": (call, lambda: np.array([0.3, 9, 1.2, 9, 5.0, 9])[::2], None),
        "get_gradients": (lambda c, a, n: c.get_gradients(a, h, o.ADJOINT_DIFF).gradients(),
                          lambda: np.array([[0.3, 1.2]]), None),
        "get_gradients (sets)": (lambda c, a, n: c.get_gradients(a, h, n, o.ADJOINT_DIFF).data(),
                                 lambda: np.array([[0.3, 1.2], [0.7, -0.4]]), 2),
        "get_gradients (sets, flat)": (lambda c, a, n: c.get_gradients(a, h, n, o.ADJOINT_DIFF).data(),
                                       lambda: np.array([0.3, 1.2, 0.7, -0.4]), 2),
        "get_gradients_and_expectation": (
            lambda c, a, n: c.get_gradients_and_expectation(a, h, o.ADJOINT_DIFF).data(),
            lambda: np.array([[0.3, 1.2]]), None),
        "get_gradients_and_expectation (sets)": (
            lambda c, a, n: c.get_gradients_and_expectation(a, h, n, o.ADJOINT_DIFF).data(),
            lambda: np.array([[0.3, 1.2], [0.7, -0.4]]), 2),
    }

    def outcome(site, route=None, grow=None):
        run, values, sets = sites[site]
        c, a = make(), values()
        hooks = routes[route](c, a, grow) if route else {}
        group = Group(sets, hooks.get("index", lambda: None)) if sets else None
        with warnings.catch_warnings():
            warnings.simplefilter("always")
            warnings.showwarning = lambda message, category, *rest, **kw: hooks.get("warn", bool)(category)
            try:
                return ["ok", repr(run(c, a, group))]
            except Exception as e:
                return [type(e).__name__, str(e)]
            finally:
                gc.callbacks.clear(); gc.set_threshold(700, 10, 10); gc.collect()

    plain = {site: outcome(site) for site in sites}
    got = {f"{site}/{route}/{grow.__name__}": outcome(site, route, grow)
           for site in sites for route in routes for grow in (grow_far, grow_by_one)
           if sites[site][2] or "__index__" not in route}
    print(json.dumps({"plain": plain, "got": got}))
"""


def test_python_run_anywhere_in_a_call_never_reads_past_its_values():
    result = run_child(MID_CALL_ROUTES, timeout=300)
    plain, got = result["plain"], result["got"]
    assert all(kind == "ok" for kind, _ in plain.values()), plain
    grown = {"grow_far": "{10000000}", "grow_by_one": "{3}"}

    def changed(method, grow, when):
        return ["RuntimeError", f"Ostrevan.{method} : the parameter's dimensions changed from {{2}} to {grown[grow]} "
                                f"while {when}, after the values were checked against them; nothing is read"]

    assert len(got) == 2 * (7 * 4 + 3 * 3)  # the __index__ routes only where param_group_total is given
    for cell, (kind, text) in got.items():
        site, route, grow = cell.split("/")
        method = site.split(" ")[0]
        warns = site != "get_gradients (sets, flat)"
        if route == "grow at the call's warning":
            expected = [changed(method, grow, "the warning was handled")] if warns else [plain[site]]
        elif route == "flip at the call's warning, grow at NumPy's":
            expected = [plain[site]]  # the values were taken before the flip
        elif route == "__index__ flips, grow at NumPy's warning":
            expected = [["RuntimeError", f"Ostrevan.{method} : the array's dtype changed from float64 to complex64 "
                                         "after the argument was converted, before the values were taken; nothing "
                                         "is read"]]
        else:  # wherever the collection falls: before the values are taken, after, or after the call
            expected = [plain[site], changed(method, grow, "the values were taken"),
                        changed(method, grow, "the warning was handled")]
            if kind == "RuntimeError" and not text.startswith(f"Ostrevan.{method} : the parameter's"):
                # Collected before the body ran: the call is checked against the grown parameter.
                assert text.startswith((f"Ostrevan.{method} : total of params", "Ostrevan.apply_params : ")), cell
                continue
        assert [kind, text] in expected, (cell, kind, text)


def test_a_thread_that_grows_the_parameter_while_values_are_copied():
    # Another thread waits to grow the parameter while the call copies a large
    # non-contiguous array (a copy NumPy would make with the GIL released).
    # Timing decides where the change falls: each call either refuses or gives
    # the gradients of the values it took.
    result = run_child("""
        import json, sys, threading
        import numpy as np, ostrevan as o, tavrin3 as t
        h = t.Hamiltonian(t.PauliOperator({"Z0": 1.0}))
        N = 10**6
        sys.setswitchinterval(1000)
        outcomes = []
        for attempt in range(6):
            c = o.Ostrevan(); c.set_Param([N]); c << t.RY(0, c.Param([0]))
            a = np.linspace(0.1, 1, 2 * N)[::2]
            go = threading.Event()
            grower = threading.Thread(target=lambda: (go.wait(), c.set_Param([10 * N])))
            grower.start(); go.set()
            try:
                g = c.get_gradients(a, h, o.ADJOINT_DIFF).gradients()
                outcomes.append(["ok", len(g), g[0] + np.sin(a[0]), max(map(abs, g[1:]))])
            except RuntimeError as e:
                outcomes.append(["RuntimeError", str(e)])
            grower.join()
        print(json.dumps(outcomes))
    """, timeout=300)
    for outcome in result:
        if outcome[0] == "ok":
            assert outcome[1] == 10**6 and abs(outcome[2]) < 1e-12 and outcome[3] == 0.0, outcome
        else:
            assert outcome[1].startswith("Ostrevan.get_gradients : ") or \
                outcome[1].startswith("Parameter.bind_data : "), outcome


# --- hostile arrays, in a child interpreter ------------------------------------------

def test_hostile_arrays_raise_python_exceptions():
    code = textwrap.dedent("""
        import numpy as np, ostrevan as o, tavrin3 as t
        h = t.Hamiltonian(t.PauliOperator({"Z0": 1.0}))
        c = o.Ostrevan(); c.set_Param([2, 3])
        c << t.RX(0, c.Param([1, 2]))
        hostile = [
            np.broadcast_to(np.zeros((2, 3)), (2**40, 2, 3)),  # too large to make dense
            np.broadcast_to(np.zeros(6), (2**40, 6)),
            np.zeros((2**30, 2**20, 0)),                         # no values, a huge batch
            np.zeros((0, 2**40, 2, 3)),
            np.zeros((2**20, 2**20, 0, 2, 3)),
            np.zeros((1,) * 31 + (3,)),
            np.zeros((1,) * 30 + (2, 3))[..., ::-1],
            np.array([None, 1, 2, 3, 4, 5], dtype=object),
            np.array(["a"] * 6),
            np.array([1j] * 6),
            [[0.1, 0.2], [0.3]],
            np.float64("nan") * np.ones((2, 3)),
        ]
        for a in hostile:
            for call in (lambda: c(a), lambda: c.get_gradients(a, h, o.ADJOINT_DIFF),
                         lambda: c.get_gradients(a, h, 2**40, o.ADJOINT_DIFF),
                         lambda: c.get_gradients_and_expectation(a, h, 2**64 - 1, o.ADJOINT_DIFF)):
                try:
                    with np.errstate(all="ignore"):
                        import warnings
                        with warnings.catch_warnings():
                            warnings.simplefilter("ignore")
                            call()
                except (RuntimeError, IndexError, ValueError, TypeError, MemoryError):
                    pass
        # A shape is judged before a large array is copied dense.
        huge = np.broadcast_to(np.zeros(7), (2**40, 7))
        try:
            c.get_gradients(huge, h, 2**40, o.ADJOINT_DIFF)
        except RuntimeError as e:
            assert "shape {1099511627776, 7}" in str(e), str(e)
        else:
            raise SystemExit("accepted")
        # As one set, only its first six values are read (and copied).
        import warnings
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            assert len(c(huge).expval_hamiltonian(h)) == 1
        assert f"the other {7 * 2**40 - 6} values are ignored" in str(caught[0].message), caught
        try:
            c(np.broadcast_to(np.zeros((2, 3)), (2**40, 2, 3)))
        except MemoryError:
            pass
        else:
            raise SystemExit("accepted")
        print("ok")
    """)
    proc = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    assert proc.stdout.strip().endswith("ok")
