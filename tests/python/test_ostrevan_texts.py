"""The words callers and scripts rely on: the label keyword of Param, the texts
every refusal starts with, and the method help ("@brief" lines, signatures).

Refusal texts are fixed strings that callers match on; an explanation may
follow them, never precede them. Hostile calls run in a child interpreter
with a time limit, so a crash or hang fails the test instead of the run.
"""

import json
import re
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import ostrevan as o
import tavrin3 as t


# --- the label keyword ------------------------------------------------------------

def shaped():
    c = o.Ostrevan()
    c.set_Param([2, 3])
    return c


# How each form of Param is written: labelling element [1, 2] (flat element 5)
# with "w", then naming it by the label.
LABELLING = [
    ("emement_label by keyword", lambda c: c.Param([1, 2], emement_label="w")),
    ("element_label by keyword", lambda c: c.Param([1, 2], element_label="w")),
    ("both by keyword", lambda c: c.Param(idxs=[1, 2], emement_label="w")),
    ("both by keyword, element_label", lambda c: c.Param(idxs=[1, 2], element_label="w")),
    ("by position", lambda c: c.Param([1, 2], "w")),
    ("tuple and bytes by position", lambda c: c.Param((1, 2), b"w")),
]
NAMING = [
    ("emement_label by keyword", lambda c: c.Param(emement_label="w")),
    ("element_label by keyword", lambda c: c.Param(element_label="w")),
    ("by position", lambda c: c.Param("w")),
    ("index list by keyword", lambda c: c.Param(idxs=[1, 2])),
]


@pytest.mark.parametrize("label_form", [f for _, f in LABELLING], ids=[n for n, _ in LABELLING])
@pytest.mark.parametrize("name_form", [f for _, f in NAMING], ids=[n for n, _ in NAMING])
def test_param_takes_both_label_keywords(label_form, name_form):
    c = shaped()
    labelled = label_form(c)
    named = name_form(c)
    assert str(labelled) == "w" and str(named) == "w"
    # Both name element 5: its value once the circuit is called.
    c << t.RX(0, named)
    c(np.arange(6.0).reshape(2, 3) / 10)
    named.calculate_expression_val()
    assert named.get_expression_val() == pytest.approx(0.5)
    # The label is taken once, whichever keyword gave it.
    with pytest.raises(RuntimeError, match="^Can't set same label to different data element of the parameter"):
        label_form(c)


@pytest.mark.parametrize("call", [
    lambda c: c.Param([1, 2], label="w"),
    lambda c: c.Param(label="w"),
    lambda c: c.Param([1, 2], emement_label="w", element_label="w"),
    lambda c: c.Param(emement_label=None),
])
def test_param_refuses_other_keywords(call):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        call(shaped())


# --- refusal texts ------------------------------------------------------------------

REFUSALS = r"""
import json
import warnings
import numpy as np
import ostrevan as o
import tavrin3 as t

H = t.Hamiltonian({"Z0": 1.0})

def ansatz():
    c = o.Ostrevan(); c.set_Param([2, 3])
    c << t.RX(0, c.Param([0, 0])) << t.RY(1, c.Param([1, 2]))
    return c

def rotations():
    c = o.Ostrevan(); c.set_Param([3])
    c << t.RX(0, c.Param([0])) << t.RY(0, c.Param([1])) << t.RZ(0, c.Param([2]))
    return c

def labelled_twice():
    c = ansatz(); c.Param([0, 0], "w"); c.Param([0, 0], "w")

def appended(kind):
    s = o.Ostrevan(); s.set_Param([2]); s << t.RX(0, s.Param([0])) << t.RX(0, s.Param([1]))
    c = o.Ostrevan(); c.set_Param([2])
    pairs = {"sum": [(s.Param([0]) + s.Param([1]), c.Param([0]))], "swapped": [(c.Param([0]), s.Param([0]))],
             "partial": [(s.Param([0]), c.Param([0]))]}[kind]
    c.append(s, pairs)

def foreign_gate():
    c = o.Ostrevan(); c.set_Param([1]); d = o.Ostrevan(); d.set_Param([1])
    c << t.RX(0, d.Param([0]))

def no_gradient_rule():
    c = o.Ostrevan(); c.set_Param([1]); c << t.U1(0, c.Param([0]))
    c.get_gradients(np.array([0.1]), H, o.ADJOINT_DIFF)

one = ansatz()(np.zeros((2, 3)))
batch = ansatz()(np.zeros((2, 3, 2, 3)))
grads = rotations().get_gradients(np.zeros(3), H, o.ADJOINT_DIFF)
grads_exp = rotations().get_gradients_and_expectation(np.zeros(3), H, o.ADJOINT_DIFF)
grad_sets = rotations().get_gradients(np.zeros(6), H, 2, o.ADJOINT_DIFF)
grad_exp_sets = rotations().get_gradients_and_expectation(np.zeros(6), H, 2, o.ADJOINT_DIFF)
a = o.Ostrevan(); a.set_Param([1]); b = o.Ostrevan(); b.set_Param([1])
hostile = {
    "values without dimensions": lambda: o.Ostrevan()(np.array([1.0, 2.0])),
    "a number without dimensions": lambda: o.Ostrevan()(1.0),
    "gradients without dimensions": lambda: o.Ostrevan().get_gradients(np.zeros(0), H, o.ADJOINT_DIFF),
    "fewer dimensions": lambda: ansatz()(np.arange(6.0)),
    "fewer dimensions, 0-d": lambda: ansatz()(np.float64(1.0)),
    "huge flat array": lambda: ansatz()(np.broadcast_to(np.zeros(1), (2**40,))),
    "too many values": lambda: rotations().get_gradients(np.zeros(4), H, o.ADJOINT_DIFF),
    "too many values, sets": lambda: rotations().get_gradients(np.zeros(4), H, 2**63, o.ADJOINT_DIFF),
    "too many values, expectation": lambda: rotations().get_gradients_and_expectation(np.zeros(4), H, o.ADJOINT_DIFF),
    "too many values, expectation sets": lambda: rotations().get_gradients_and_expectation(np.zeros(7), H, 2,
                                                                                           o.ADJOINT_DIFF),
    "no indices": lambda: ansatz().Param([]),
    "an index too many": lambda: ansatz().Param([1, 2, 0]),
    "an index without dimensions": lambda: o.Ostrevan().Param([0]),
    "an index out of its dimension": lambda: ansatz().Param([0, 3]),
    "an empty label": lambda: ansatz().Param([0, 0], ""),
    "a label twice": labelled_twice,
    "a label nobody carries": lambda: ansatz().Param("b"),
    "an empty label to look up": lambda: ansatz().Param(""),
    "labels of another count": lambda: o.Ostrevan().set_Param([2, 3], ["a"]),
    "the same label twice": lambda: o.Ostrevan().set_Param([2, 3], ["a", "a"]),
    "too many elements": lambda: o.Ostrevan().set_Param([2**32, 2**32]),
    "a zero before a size": lambda: o.Ostrevan().set_Param([0, 3]),
    "append a sum": lambda: appended("sum"),
    "append swapped": lambda: appended("swapped"),
    "append partial": lambda: appended("partial"),
    "a gate of another circuit": foreign_gate,
    "no gradient rule": no_gradient_rule,
    "sum of two circuits' elements": lambda: a.Param([0]) + b.Param([0]),
    "product of two circuits' elements": lambda: a.Param([0]) * b.Param([0]),
    "circuit [1] of one": lambda: one.at([1]),
    "circuit [2] of one": lambda: one.at([2]),
    "circuit [0, 0] of one": lambda: one.at([0, 0]),
    "circuit [1, 3] of [2, 3]": lambda: batch.at([1, 3]),
    "circuit [3] of [2, 3]": lambda: batch.at([3]),
    "circuit [2**64 - 1] of [2, 3]": lambda: batch.at([2**64 - 1]),
    "circuit [0, 0, 0] of [2, 3]": lambda: batch.at([0, 0, 0]),
    "value before any": lambda: batch.expval_at([0]),
    "empty result, []": lambda: o.OTRResult().at([]),
    "empty result, [0]": lambda: o.OTRResult().at([0]),
    "empty result, one circuit's value": lambda: o.OTRResult().expval_hamiltonian(H, [0]),
    "one circuit's value, [3]": lambda: batch.expval_pauli_operator(t.PauliOperator({"Z0": 1.0}), [3]),
    "gradient 3": lambda: grads.at(3),
    "gradient [2]": lambda: grads.at([2]),
    "gradient [0, 0]": lambda: grads.at([0, 0]),
    "gradient 3 with expectation": lambda: grads_exp.at(3),
    "gradient [2] with expectation": lambda: grads_exp.at([2]),
    "gradient set 2": lambda: grad_sets.at(2),
    "gradient set 2 with expectation": lambda: grad_exp_sets.at(2),
    "Parameter()": lambda: o.Parameter(),
    "ResGradients()": lambda: o.ResGradients(),
    "ResNResGradientsAndExpectation()": lambda: o.ResNResGradientsAndExpectation(),
}
out = {}
for name, call in hostile.items():
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            call()
        out[name] = ["no error", ""]
    except Exception as e:
        out[name] = [type(e).__name__, str(e)]
print(json.dumps(out))
"""

VECTOR = ("IndexError", "vector")
OUTSIDE = ("RuntimeError", "std::exception")
TOTAL = "total of params should be same with total of parameter which self used."
# Each refusal, and the exact text its message starts with.
STARTS = {
    "values without dimensions": ("RuntimeError", "NdArray: Before bind data,should set dims first"),
    "a number without dimensions": ("RuntimeError", "NdArray: Before bind data,should set dims first"),
    "gradients without dimensions": ("RuntimeError", "NdArray: Before bind data,should set dims first"),
    "fewer dimensions": VECTOR,
    "fewer dimensions, 0-d": VECTOR,
    "huge flat array": VECTOR,
    "too many values": ("RuntimeError", "Ostrevan.get_gradients : " + TOTAL),
    "too many values, sets": ("RuntimeError", "Ostrevan.get_gradients : " + TOTAL),
    "too many values, expectation": ("RuntimeError", "Ostrevan.get_gradients_and_expectation : " + TOTAL),
    "too many values, expectation sets": ("RuntimeError", "Ostrevan.get_gradients_and_expectation : " + TOTAL),
    "no indices": ("RuntimeError", "Error. Ostrevan.Param : idxs shouldn't be without data."),
    "an index too many": ("RuntimeError",
                          "Error. Ostrevan.Param : the dims of idxs should be same with the parameter."),
    "an index without dimensions": ("RuntimeError",
                                    "Error. Ostrevan.Param : the dims of idxs should be same with the parameter."),
    "an index out of its dimension": ("RuntimeError", "Error. Ostrevan.Param : the 1th idx out of the range of the "
                                                      "parameter's 1th dim .Please check."),
    "an empty label": ("RuntimeError",
                       "Error. Ostrevan.Param : Can't set '' as label to a data element in the parameter"),
    "a label twice": ("RuntimeError", "Can't set same label to different data element of the parameter"),
    "a label nobody carries": ("RuntimeError", "Error. Ostrevan.Param : not found a data with label 'b' in the "
                                               "parameter"),
    "an empty label to look up": ("RuntimeError", "Error. Ostrevan.Param : not found a data with label '' in the "
                                                  "parameter"),
    "labels of another count": ("RuntimeError", "Parameter: Error, set_dims_info, dim_size_s.size() should be same "
                                                "with dim_label_s.size()"),
    "the same label twice": ("RuntimeError", "Parameter: Error, set_dims_info, can't use same labels"),
    "too many elements": ("RuntimeError", "NdArrayBase : failed to set dim_size_s\n"),
    "a zero before a size": ("RuntimeError", "NdArrayBase : failed to set dim_size_s\n"),
    "append a sum": ("RuntimeError", "Ostrevan.append : the placeholders' map of self and subotr are invalid. Here, "
                                     "ParamExpression object should just have only one placeholder "),
    "append swapped": ("RuntimeError", "Ostrevan.append : the placeholders' map of self and subotr are "
                                       "invalid.parameters of self and subotr are error. ParamExpression object with "
                                       "one subotr's placeholder should be at left, and ParamExpression object with "
                                       "one self's placeholder should be at right"),
    "append partial": ("RuntimeError", "Ostrevan.append : the placeholders' map of self and subotr are invalid. "
                                       "Should set all placeholders of subotr"),
    "a gate of another circuit": ("RuntimeError", "OstrevanTemplate::append : parameters should be same. "),
    "no gradient rule": ("RuntimeError", "Cannot implement gradient for GateType:U1"),
    "sum of two circuits' elements": ("RuntimeError", "AddParamExpression : left operand and right operand should "
                                                      "have same parameter."),
    "product of two circuits' elements": ("RuntimeError", "MulParamExpression : left operand and right operand "
                                                          "should have same parameter."),
    "circuit [1] of one": VECTOR,
    "circuit [2] of one": OUTSIDE,
    "circuit [0, 0] of one": VECTOR,
    "circuit [1, 3] of [2, 3]": VECTOR,
    "circuit [3] of [2, 3]": OUTSIDE,
    "circuit [2**64 - 1] of [2, 3]": OUTSIDE,
    "circuit [0, 0, 0] of [2, 3]": VECTOR,
    "value before any": VECTOR,
    "empty result, []": VECTOR,
    "empty result, [0]": VECTOR,
    "empty result, one circuit's value": VECTOR,
    "one circuit's value, [3]": OUTSIDE,
    "gradient 3": VECTOR,
    "gradient [2]": OUTSIDE,
    "gradient [0, 0]": VECTOR,
    "gradient 3 with expectation": VECTOR,
    "gradient [2] with expectation": OUTSIDE,
    "gradient set 2": ("RuntimeError", "ResN<ResGradients>::at : idx out of range\n"),
    "gradient set 2 with expectation": ("RuntimeError", "ResN<ResGradientsAndExpectation>::at : idx out of range\n"),
    "Parameter()": ("TypeError", "ostrevan.Parameter: No constructor defined!"),
    "ResGradients()": ("TypeError", "ostrevan.ResGradients: No constructor defined!"),
    "ResNResGradientsAndExpectation()": ("TypeError",
                                         "ostrevan.ResNResGradientsAndExpectation: No constructor defined!"),
}


def test_every_refusal_starts_with_its_own_text():
    proc = subprocess.run([sys.executable, "-c", REFUSALS], capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr[-3000:]
    got = json.loads(proc.stdout.splitlines()[-1])
    assert set(got) == set(STARTS)
    for name, (kind, start) in STARTS.items():
        assert got[name][0] == kind, (name, got[name])
        text = got[name][1]
        assert text.startswith(start), (name, text)
        # Anything added explains, after a separator: the text itself is never run on.
        rest = text[len(start):]
        assert rest == "" or rest.startswith((": ", " ")) or start.endswith("\n"), (name, text)
    # The explanations name what was given.
    assert "the array of shape {6} has 1 dimension(s), fewer than the parameter's {2, 3}" in got["fewer dimensions"][1]
    assert "the array of shape {2} holds values, but the parameter has no dimensions yet" in \
        got["values without dimensions"][1]
    assert "batch index [3] lies outside the shape {2, 3}" in got["circuit [3] of [2, 3]"][1]


# --- help texts ----------------------------------------------------------------------

P15 = "@brief Retrieves the multi-dimensional array indices and associates a label with the corresponding parameter."
P17 = "@brief Retrieves the multidimensional array index for a variable parameter with a specified label."
GRADIENTS = "@brief Retrieve the gradients of the expectation value with respect to the parameters."
GRADIENTS_AND_EXPECTATION = ("@brief Retrieve the gradients of the expectation value and the expectation value "
                             "itself with respect to the parameters.")
AT = "@brief Get a gradient value"
ALL = "@brief Get all gradient values"
SET_AT = ("@brief Pass in N sets of parameters to generate N quantum circuits and their corresponding N sets of "
          "gradient values. The at(idx) method is used to retrieve all gradient values corresponding to the idx-th "
          "set of parameters, with the result returned as a {} object.")

# The "@brief" line of every overload that has one, in overload order.
BRIEFS = [
    (o.Ostrevan.__init__, ["@brief Constructs a new instance of the VariationalQuantumCircuit class."]),
    (o.Ostrevan.__lshift__, ["@brief Inserts a quantum gate into the variational quantum circuit.",
                             "@brief Inserts a quantum circuit into the variational quantum circuit.",
                             "@brief Inserts a variational quantum gate into the variational quantum circuit."]),
    (o.Ostrevan.__call__, ["@brief Applies parameter values to the variational quantum circuit and evaluates it."]),
    (o.Ostrevan.append, ["@brief Appends a sub-Ostrevan to the current Ostrevan with a placeholder map."]),
    (o.Ostrevan.get_gradients, [GRADIENTS, GRADIENTS]),
    (o.Ostrevan.get_gradients_and_expectation, [GRADIENTS_AND_EXPECTATION, GRADIENTS_AND_EXPECTATION]),
    (o.Ostrevan.display_ansatz, ["@brief Displays the structure of the ansatz (variational quantum circuit)."]),
    (o.Ostrevan.get_Param_dims, ["@brief Retrieves the dimension information of the `Param` object."]),
    (o.Ostrevan.set_Param, ["@brief Sets the dimension sizes and labels for the `Param` object.",
                            "@brief Sets the dimension sizes for the `Param` object."]),
    (o.Ostrevan.Param, [P15, P15, P17, P15, P17]),
    (o.Ostrevan.mutable_parameter_total, ["@brief Get the total number of mutable parameters."]),
    (o.OTRResult.__init__, ["@brief Default constructor for the OstrevanResult class."]),
    (o.OTRResult.at, ["@brief Accesses a QCircuit object at a specified index."]),
    (o.OTRResult.expval_at, ["@brief Calculates the expectation value of a QCircuit object at a specified index."]),
    (o.OTRResult.expval_hamiltonian, ["@brief Calculates the expectation value of a given Hamiltonian."] * 2),
    (o.OTRResult.expval_pauli_operator, ["@brief Calculates the expectation value of a given Pauli operator."] * 2),
    (o.ResGradients.at, [AT, AT]),
    (o.ResGradients.gradients, [ALL]),
    (o.ResGradients.__str__, []),
    (o.ResGradients.__len__, ["@brief If an array [val_0, val_1, ..., val_n] is passed in as parameter values to "
                              "generate a quantum circuit, the size of this array will be returned, and this size is "
                              "equal to the number of gradient values."]),
    (o.ResNGradients.__len__, ["@brief return the total of gradient groups, which equal N"]),
    (o.ResNGradients.at, [SET_AT.format("ResGradients")]),
    (o.ResNGradients.data, ["@brief The internal data storing gradient values is returned as a combination of "
                            "built-in types. It returns a list where each element is a list that stores a set of "
                            "gradients. This set of gradients corresponds to a specific set of parameters."]),
    (o.ResGradientsAndExpectation.data, ["@brief Get internal data"]),
    (o.ResGradientsAndExpectation.expectation_val, ["@brief expectation value"]),
    (o.ResGradientsAndExpectation.gradients, [ALL]),
    (o.ResGradientsAndExpectation.at, [AT, AT]),
    (o.ResNResGradientsAndExpectation.at, [SET_AT.format("ResGradientsAndExpectation")]),
    (o.ResNResGradientsAndExpectation.__len__,
     ["@brief return the total of gradient and expectation groups, which equal N"]),
    (o.ResNResGradientsAndExpectation.data, ["@brief The internal data storing gradient values is returned as a "
                                             "combination of built-in types. A list is returned, where each element "
                                             "of the list is a tuple. This tuple corresponds to a set of "
                                             "parameters."]),
    (o.ParamExpression.calculate_expression_val, ["@brief Calculate the value of the expression. Please obtain the "
                                                  "result using Interface get_expression_val."]),
    (o.ParamExpression.get_expression_val, ["@brief Obtain the val of the expression. Before using the interface "
                                            ",please using interface calculate_expression_val firstly."]),
    (o.ParamExpression.calculate_gradient_val,
     ["@brief Calculate the gradient value of the expression on its placeholders."]),
    (o.ParamExpression.__str__, []),
    (o.Parameter.size, []),
]


@pytest.mark.parametrize("method, briefs", BRIEFS,
                         ids=[f"{i}-{m.__name__}" for i, (m, _) in enumerate(BRIEFS)])
def test_brief_lines(method, briefs):
    doc = method.__doc__
    assert [line for line in doc.splitlines() if line.startswith("@brief")] == briefs
    # Each docstring is a line feed, its lines, a line feed and 12 blanks.
    for brief in briefs:
        assert "\n\n" + brief + "\n" in doc
    assert doc.count("\n" + " " * 12 + "\n") >= len(briefs)


# Lines quoted whole besides the "@brief" lines.
OTHER_LINES = [
    (o.Ostrevan.__init__, "@details This constructor initializes a new empty instance of the "
                          "VariationalQuantumCircuit class, ready for further configuration and use."),
    (o.Ostrevan.__lshift__, "@param qgate the qgate is with fixed params or without pparams gate to be inserted is "
                            "specified as the parameter `qgate`."),
    (o.Ostrevan.__lshift__, "@param vqgate a variational quantum gate object"),
    (o.Ostrevan.__call__, "@param params a numpy.ndarray object with all params to generate QCircuit objects"),
    (o.Ostrevan.append, "@return The current Ostrevan instance with the sub_otr appended."),
    (o.Ostrevan.get_gradients, "@param param_group_total The total number of parameter groups."),
    (o.Ostrevan.get_gradients, "@return A ResGradients object containing the computed gradients."),
    (o.Ostrevan.get_gradients, "@return A ResNGradients object containing the computed gradients."),
    (o.Ostrevan.get_gradients_and_expectation, "@return A ResNResGradientsAndExpectation object containing the "
                                               "computed gradients and expectation value."),
    (o.Ostrevan.display_ansatz, "@details This method prints or otherwise displays the structure and components of "
                                "the variational quantum circuit (ansatz) to the user."),
    (o.Ostrevan.get_Param_dims, "@return returns a vector of size_t values representing the dimension sizes "
                                "associated with the `Param` object."),
    (o.Ostrevan.set_Param, "@param dim_size_s a vector with dim's sizes"),
    (o.Ostrevan.set_Param, "@param dim_label_s a vector with dim's labels"),
    (o.Ostrevan.Param, "@param idxs a vector of indices specifying a position in a multi-dimensional array"),
    (o.Ostrevan.Param, "@param emement_label a label string to identify the parameter "),
    (o.Ostrevan.Param, "@return th position in the multi-dimensional array"),
    (o.Ostrevan.mutable_parameter_total, "@details This function returns the total number of parameters used."),
    (o.Ostrevan.mutable_parameter_total, "@return The total number of mutable parameters."),
    (o.ResGradientsAndExpectation.data, "@details All gradient values and the expectation value are returned as a "
                                        "combination of fundamental data types. The first element of the tuple "
                                        "corresponds to the expectation value, and the second element is a list "
                                        "containing all the gradient values."),
    (o.ResGradientsAndExpectation.expectation_val, "@return Returns a expectation value."),
]


@pytest.mark.parametrize("method, line", OTHER_LINES,
                         ids=[f"{i}-{m.__name__}" for i, (m, _) in enumerate(OTHER_LINES)])
def test_quoted_docstring_lines(method, line):
    assert line in method.__doc__.splitlines()


SIGNATURES = [
    "__init__(self: ostrevan.Ostrevan, pre_split: bool = True) -> None",
    "__lshift__(self: ostrevan.Ostrevan, qgate: tavrin3.QGate) -> ostrevan.Ostrevan",
    "__lshift__(self: ostrevan.Ostrevan, qcircuit: tavrin3.QCircuit) -> ostrevan.Ostrevan",
    "__lshift__(self: ostrevan.Ostrevan, vqgate: tavrin3.VariationalQuantumGate) -> ostrevan.Ostrevan",
    "__call__(self: ostrevan.Ostrevan, params: numpy.ndarray[numpy.float64]) -> Tavrin3::OstrevanResultOld",
    "append(self: ostrevan.Ostrevan, sub_otr: ostrevan.Ostrevan, placeholder_map: "
    "list[tuple[Tavrin3::OTRParamSystem::ParamExpression, Tavrin3::OTRParamSystem::ParamExpression]]) -> "
    "ostrevan.Ostrevan",
    "get_gradients(self: ostrevan.Ostrevan, params: numpy.ndarray[numpy.float64], observable: tavrin3.Hamiltonian, "
    "diff_method: ostrevan.DiffMethod) -> ostrevan.ResGradients",
    "get_gradients(self: ostrevan.Ostrevan, params: numpy.ndarray[numpy.float64], observable: tavrin3.Hamiltonian, "
    "param_group_total: int, diff_method: ostrevan.DiffMethod) -> ostrevan.ResNGradients",
    "get_gradients_and_expectation(self: ostrevan.Ostrevan, params: numpy.ndarray[numpy.float64], observable: "
    "tavrin3.Hamiltonian, diff_method: ostrevan.DiffMethod) -> ostrevan.ResGradientsAndExpectation",
    "get_gradients_and_expectation(self: ostrevan.Ostrevan, params: numpy.ndarray[numpy.float64], observable: "
    "tavrin3.Hamiltonian, param_group_total: int, diff_method: ostrevan.DiffMethod) -> "
    "ostrevan.ResNResGradientsAndExpectation",
    "display_ansatz(self: ostrevan.Ostrevan) -> str",
    "get_Param_dims(self: ostrevan.Ostrevan) -> list[int]",
    "set_Param(self: ostrevan.Ostrevan, dim_size_s: list[int], dim_label_s: list[str]) -> None",
    "set_Param(self: ostrevan.Ostrevan, dim_size_s: list[int]) -> None",
    "Param(self: ostrevan.Ostrevan, idxs: list[int], emement_label: str) -> Tavrin3::OTRParamSystem::ParamExpression",
    "Param(self: ostrevan.Ostrevan, idxs: list[int]) -> Tavrin3::OTRParamSystem::ParamExpression",
    "Param(self: ostrevan.Ostrevan, emement_label: str) -> Tavrin3::OTRParamSystem::ParamExpression",
    "mutable_parameter_total(self: ostrevan.Ostrevan) -> int",
]


def test_signatures_in_registration_order():
    """Overloads are tried in this order, so the help lists them in it."""
    found = []
    for name in ("__init__", "__lshift__", "__call__", "append", "get_gradients", "get_gradients_and_expectation",
                 "display_ansatz", "get_Param_dims", "set_Param", "Param", "mutable_parameter_total"):
        found += re.findall(r"^(?:\d+\. )?(" + re.escape(name) + r"\(self.*)$",
                            getattr(o.Ostrevan, name).__doc__, re.MULTILINE)
    # The element_label forms of Param come after the three above.
    extra = [s for s in found if "element_label" in s]
    assert [s for s in found if s not in extra] == SIGNATURES
    assert extra == [
        "Param(self: ostrevan.Ostrevan, idxs: list[int], element_label: str) -> "
        "Tavrin3::OTRParamSystem::ParamExpression",
        "Param(self: ostrevan.Ostrevan, element_label: str) -> Tavrin3::OTRParamSystem::ParamExpression"]


def test_module_and_classes_without_docstrings():
    assert o.__doc__ is None
    for cls in (o.Parameter, o.Ostrevan, o.OTRResult, o.ParamExpression):
        assert cls.__doc__ is None, cls
    assert o.ResGradients.__doc__.startswith("A class dedicated to managing gradient values.")
    assert o.ResNGradients.__doc__.startswith("A class dedicated to managing gradient values.")
    for cls in (o.ResGradientsAndExpectation, o.ResNResGradientsAndExpectation):
        assert cls.__doc__.startswith("A class dedicated to managing gradient values and expectation values.")

