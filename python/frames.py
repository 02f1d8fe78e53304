# The part of the module exprengine written in Python: pandas frames,
# formulas that travel (pickling, Dask) and the pickling of engines. It is
# compiled into the module (see CMakeLists.txt) and runs in the module's
# namespace when the module loads, so Engine, Error and calc_columns are the
# C++ ones; pandas is imported only when a frame is met.
#
# A frame is evaluated over the columns its text reads (Engine._reads):
# numeric columns (bool, int8 to int64, uint, float16 to float64) as float64
# arrays through calc_columns, read in place when they already are
# contiguous float64; any other column (object, string, datetime) sends the
# whole frame through the row path, set() and calc() row by row. Missing
# values (NaN, None, pandas' NA and NaT) follow `missing`: "propagate" gives
# a missing result for a row with a missing input and does not evaluate it;
# "raise" evaluates it as it stands (a NaN input then raises). With
# strict=True (the default) a text that does not read as written (a name
# that is neither a column, a variable, a name the text assigns nor a
# function; text skipped or after the end marker) raises before any row, on
# either path; strict=False evaluates it as the engine reads any text.

import sys as _sys
import threading as _threading

import numpy as _np

_MISSING_RULES = ("propagate", "raise")


def _pandas():
    import pandas

    return pandas


def _is_dask_frame(data):
    module = type(data).__module__ or ""
    return module.startswith("dask.") and hasattr(data, "map_partitions")


def _columns_of(data):
    """(index, {name: column}, kind) of a DataFrame, a Series or a dict of arrays."""
    pandas = _sys.modules.get("pandas")
    if pandas is not None and isinstance(data, pandas.DataFrame):
        return data.index, {name: data[name] for name in data.columns if isinstance(name, str)}, "frame"
    if pandas is not None and isinstance(data, pandas.Series):
        if not isinstance(data.name, str):
            raise TypeError("a Series is read as the column of its name, and this one has no str name: set series.name")
        return data.index, {data.name: data}, "series"
    if isinstance(data, dict):
        columns = {}
        length = None
        for name, values in data.items():
            if not isinstance(name, str):
                raise TypeError(f"column names must be str, not {type(name).__name__!r}")
            values = values if hasattr(values, "dtype") else _np.asarray(values)
            if getattr(values, "ndim", 1) != 1:
                raise TypeError(f"column {name!r} must be one-dimensional")
            if length is not None and len(values) != length:
                raise ValueError(f"column {name!r} has {len(values)} rows, the others {length}")
            length = len(values)
            columns[name] = values
        return _pandas().RangeIndex(length or 0), columns, "dict"
    raise TypeError(
        f"a frame must be a pandas DataFrame or Series, or a dict of arrays, not {type(data).__name__!r}"
    )


def _numeric(name, column):
    """The column as a float64 array (NaN where a cell is missing), or None when it is read row by row."""
    dtype = column.dtype
    kind = getattr(dtype, "kind", "O")
    if isinstance(dtype, _np.dtype):
        if kind == "f" and dtype == _np.float64:
            values = _np.ascontiguousarray(_np.asarray(column))
        elif kind in "biuf":
            values = _np.asarray(column).astype(_np.float64)
        elif kind in "OUSMm":
            return None
        else:
            raise TypeError(f"column {name!r} has dtype {dtype}, which has no engine value")
        return values
    # pandas' own dtypes: the nullable integers, floats and booleans give
    # their missing cells as NaN; categories, strings and the rest go row by row.
    if kind in "biuf":
        return column.to_numpy(dtype=_np.float64, na_value=_np.nan)
    return None


def _is_missing(value):
    if value is None:
        return True
    if isinstance(value, float):
        return value != value
    pandas = _sys.modules.get("pandas")
    return pandas is not None and (value is pandas.NA or value is pandas.NaT)


def _placed(error, rows, index):
    """The error with its row counted in the whole frame and the frame's index label."""
    if error.row is not None:
        if rows is not None:
            error.row = int(rows[error.row])
        if index is not None:
            error.index = index[error.row]
    return error


def _evaluate(engine, data, text, missing, strict):
    """The text over the data: (index, values as an array or a list, kind of data)."""
    if missing not in _MISSING_RULES:
        raise ValueError(f"missing must be one of {_MISSING_RULES}, not {missing!r}")
    index, columns, kind = _columns_of(data)
    if text is not None:
        engine.parse(text)
    if strict:
        engine._check(list(columns))
    read = engine._reads(list(columns))
    numeric = {}
    for name in read:
        converted = _numeric(name, columns[name])
        if converted is None:
            return index, _rows(engine, index, {name: columns[name] for name in read}, missing), kind
        numeric[name] = converted
    try:
        return index, _calc_numeric(engine, numeric, len(index), missing), kind
    except Error as error:
        raise _placed(error, None, index) from None


def _calc_numeric(engine, values, rows, missing):
    """calc_columns over {name: float64 array}; a new array.

    With missing="propagate" the rows with a missing input (NaN) are left out
    of the evaluation and get NaN; an error's row is counted among all the
    rows."""
    out = _np.empty(rows)
    # A sum is NaN when a value is (and seldom otherwise): the mask of missing
    # cells is made only for a column whose sum says it may have one.
    suspect = [array for array in values.values() if _np.isnan(array.sum())] if missing == "propagate" else []
    gaps = _np.logical_or.reduce([_np.isnan(array) for array in suspect]) if suspect else None
    if gaps is None or not gaps.any():
        engine.calc_columns(values, out=out, strict=False)  # checked by _evaluate if asked
        return out
    kept = _np.flatnonzero(~gaps)
    part = _np.empty(kept.size)
    try:
        engine.calc_columns({name: array[kept] for name, array in values.items()}, out=part, strict=False)
    except Error as error:
        raise _placed(error, kept, None) from None
    out[gaps] = _np.nan
    out[kept] = part
    return out


def _rows(engine, index, columns, missing):
    """The row path: set() and calc() row by row; a list of Python values."""
    names = list(columns)
    cells = [column.tolist() if hasattr(column, "tolist") else list(column) for column in columns.values()]
    results = []
    for row, values in enumerate(zip(*cells)):
        if missing == "propagate" and any(_is_missing(value) for value in values):
            results.append(None)
            continue
        try:
            for name, value in zip(names, values):
                # pandas' NA has no engine value: Null stands for it (NaT is
                # Null already, a NaN float stays a NaN Double).
                engine.set(name, None if value is getattr(_sys.modules.get("pandas"), "NA", None) else value)
            results.append(engine.calc())
        except Error as error:
            error.row = row
            raise _placed(error, None, index) from None
    return results


def _series(index, values, name):
    pandas = _pandas()
    if isinstance(values, list):
        if all(value is None or type(value) in (int, float) for value in values):
            values = _np.array([_np.nan if value is None else value for value in values], dtype=_np.float64)
        else:
            values = pandas.array(values, dtype=object)
    return pandas.Series(values, index=index, name=name)


def _calc_frame(self, data, text=None, *, assign=None, missing="propagate", strict=True):
    """The text over a pandas DataFrame, a Series or a dict of arrays, row by row.

    Returns a pandas Series with the frame's index, named after the text; with
    assign=NAME a new DataFrame with the result as the column NAME. The text is
    parsed first when given, else the text parsed last is used. Numeric columns
    (bool, int, uint, float) are read as float64, in place when they already
    are contiguous float64; columns of Python values (text, say) make the whole
    frame go row by row. missing="propagate" (the default) gives NaN for a row
    whose inputs include a missing value, as pandas does; "raise" evaluates it.
    strict (the default): a text that does not read as written (a name that is
    neither a column, a variable, a name the text assigns nor a function; text
    skipped or after the end marker) raises exprengine.Error before any row;
    strict=False evaluates it as the engine reads any text, an unknown name
    reading as empty. An error raises exprengine.Error naming the row and its
    index label.
    """
    if _is_dask_frame(data):
        raise TypeError("for a Dask DataFrame use an exprengine.Formula: ddf.map_partitions(formula)")
    index, values, kind = _evaluate(self, data, text, missing, strict)
    result = _series(index, values, text if text is not None else self.text)
    if assign is None:
        return result
    if kind != "frame":
        raise TypeError("assign= needs a pandas DataFrame to add the column to")
    return data.assign(**{assign: result})


def eval_frame(data, text, *, missing="propagate", strict=True, **variables):
    """The text over a frame (see Engine.calc_frame) in a new engine, with the keyword arguments as variables."""
    engine = Engine()
    for name, value in variables.items():
        engine.set(name, value)
    return engine.calc_frame(data, text, missing=missing, strict=strict)


# ---- Pickling: an engine travels as its text, its variables and its functions.


def _engine_from_state(text, variables, functions):
    engine = Engine()
    for name, callable_, pure in functions:
        engine.function(name, callable_, pure=pure)
    for name, value in variables.items():
        engine.set(name, value)
    if text:
        engine.parse(text)
    return engine


def _reduce_engine(self):
    return _engine_from_state, self._state()


Engine.calc_frame = _calc_frame
Engine.__reduce__ = _reduce_engine
Engine.__copy__ = lambda self: _engine_from_state(*self._state())
Engine.__deepcopy__ = lambda self, memo: _engine_from_state(*self._state())


# ---- Formulas


class Formula:
    """A text parsed once, evaluated over frames, dicts of arrays or scalars.

    Formula(text, missing="propagate", strict=True, **variables): the keyword
    arguments are variables of the formula; function() adds Python functions;
    missing and strict are Engine.calc_frame's (strict checks the text when
    the formula is called, the frame's columns or the variables given then
    counting as known). A formula is
    called on a pandas DataFrame, a Series or a dict of arrays (giving a Series
    named after the text, as Engine.calc_frame), on a Dask DataFrame (giving a
    Dask Series, partition by partition: ddf.map_partitions(formula) and
    ddf.assign(total=formula) work too), or with keyword arguments alone (the
    value for those variables). It pickles as its text, options, variables
    and functions, so it travels to Dask workers.
    """

    def __init__(self, text, *, missing="propagate", strict=True, **variables):
        if missing not in _MISSING_RULES:
            raise ValueError(f"missing must be one of {_MISSING_RULES}, not {missing!r}")
        engine = Engine()
        for name, value in variables.items():
            engine.set(name, value)
        engine.parse(text)
        self._start(text, missing, engine, strict)

    def _start(self, text, missing, engine, strict=True):
        # `engine` holds the formula's variables and functions; each thread
        # that evaluates gets a copy of its own (rebuilt after a change), so
        # that threads (Dask's default scheduler) evaluate in parallel.
        self.text = text
        self.missing = missing
        self.strict = bool(strict)
        self._engine = engine
        self._version = 0
        self._local = _threading.local()

    def _here(self):
        local = self._local
        if getattr(local, "version", None) != self._version:
            local.engine = _engine_from_state(*self._engine._state())
            local.version = self._version
        return local.engine

    def function(self, name, callable_, *, pure=False):
        """Adds a Python function (Engine.function); it must pickle for the formula to."""
        self._engine.function(name, callable_, pure=pure)
        self._engine.parse(self.text)
        self._version += 1
        return self

    def __setitem__(self, name, value):
        self._engine.set(name, value)
        self._version += 1

    def __getitem__(self, name):
        return self._engine.get(name)

    def __repr__(self):
        return f"Formula({self.text!r})"

    def __call__(self, data=None, *, partition_info=None, rows_before=None, **variables):
        engine = self._here()
        if data is None:
            for name, value in variables.items():
                engine.set(name, value)
            if self.strict:
                engine._check([])
            return engine.calc()
        if variables:
            raise TypeError("a formula takes a frame or variables, not both")
        if _is_dask_frame(data):
            return self._over_dask(data)
        try:
            index, values, _ = _evaluate(engine, data, None, self.missing, self.strict)
        except Error as error:
            if partition_info is not None:
                _place_in_partition(error, partition_info.get("number"), rows_before)
            raise
        return _series(index, values, self.text)

    def _over_dask(self, frame):
        """A Dask Series, partition by partition. Each task gets a way to count
        the rows of the partitions before its own, used only when it raises:
        the tasks that compute those partitions' lengths, as one object that
        Dask sends once to each worker."""
        import dask

        lengths = frame.map_partitions(len, meta=(None, "i8"))
        counter = _RowCounter(dict(lengths.__dask_graph__()), lengths.__dask_keys__())
        meta = self(frame._meta)
        return frame.map_partitions(self, rows_before=dask.delayed(counter), meta=meta)

    def __repr__(self):
        return f"Formula({self.text!r})"

    def __reduce__(self):
        return _formula_from_state, (self.text, self.missing, self._engine._state(), self.strict)


def _formula_from_state(text, missing, state, strict=True):
    formula = Formula.__new__(Formula)
    formula._start(text, missing, _engine_from_state(*state), strict)
    return formula


class _RowCounter:
    """Counts the rows of a Dask frame's partitions before a given one, by
    computing their lengths in this process."""

    def __init__(self, graph, keys):
        self._graph = graph
        self._keys = keys

    def __call__(self, number):
        from dask.local import get_sync

        return int(sum(get_sync(self._graph, self._keys[:number])))


def _place_in_partition(error, number, rows_before):
    """Names the Dask partition of an error, its row in the partition and,
    where the rows before the partition can be counted, its row in the whole
    frame (else row is None)."""
    error.partition = number
    error.partition_row = error.row
    if error.row is None or number == 0:
        return
    error.row = None
    if rows_before is not None:
        try:
            error.row = rows_before(number) + error.partition_row
        except Exception:  # data gone (persisted elsewhere), or unreadable now
            error.row = None


