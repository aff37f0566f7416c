-- A pattern of a million optional items: the library's matcher would recurse once
-- an item and overflow the C stack.
string.find(string.rep('a', 1000000), string.rep('a?', 1000000))
