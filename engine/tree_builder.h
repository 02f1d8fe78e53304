// TTreeBuilder: turns a stream of tokens into the first-child / next-sibling
// tree of a node array, with an operator-precedence method. Parse takes its
// tokens from the token reader it is given, reading the common ones (names,
// numbers, operators) itself with the reader's byte kinds, scanners and
// operator words, and asking the reader for the rest; a caller may also feed
// it tokens by hand. It knows nothing of the engine.
//
// Each token is copied into the array at index n. Operators wait on the
// operator stack until a looser operator or a closer reduces them; finished
// operands wait on the operand stack. Both stacks hold indexes, not node
// copies, grow as deep as the text needs and keep their storage from one parse
// to the next, so a repeated parse allocates nothing but the strings its nodes
// own.
//
// Guarantees for any token stream: every link that the tree reaches from node
// 0 is below 1 or a valid index below the final count, the tree has no cycle,
// and the work per token is constant apart from amortised stack pops.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/expr_node.h"
#include "engine/token_reader.h"

namespace expr {

class TTreeBuilder {
 public:
  // Parses `text` into `nodes` with the tokens that `reader` reads from it and
  // returns the node count (0 for an empty text). TExprParser::Parse is this
  // call on the engine's own text, word table, array and builder.
  int32_t Parse(const TTokenReader& reader, std::string_view text, TExprNodes& nodes);

  // Starts a parse into `nodes`: makes room for the root and resets it, both
  // token slots and the stacks.
  void Begin(TExprNodes& nodes);

  // The two token slots that the token reader fills between calls of Take.
  TExprNode (&Slots() noexcept)[2] { return FSlots; }

  // Processes one token (a slot or any node in the state the token reader
  // leaves it), then resets it with InitNode. A token whose Oper is otEnd ends
  // the parse after it has been stored.
  void Take(TExprNode& token);

  // Ends the token stream at the end of the text: processes an end marker of
  // its own, which reduces what waits but is not counted.
  void TakeEnd();

  bool Done() const noexcept { return FDone; }

  // Makes node 0 the root over the top-level expressions, trims the array to
  // the nodes stored and returns their number, the root included.
  int32_t Finish();

  // The reference mode that tests compare against. Appending to a flattened
  // chain (a + b + c ...) normally starts at the chain's remembered last child,
  // and Parse reads the common tokens (names, numbers, operators) itself. With
  // `walk` set, appending follows the sibling links from the first child, and
  // Parse takes every token from the token reader through the slots.
  void SetChainWalk(bool walk) noexcept { FChainWalk = walk; }

 private:
  struct TOperEntry {
    int32_t Index;
    TExprOperType Oper;  // as it was when pushed
  };
  struct TOperandEntry {
    int32_t Index;
    int32_t Tail;  // last child of a flattened chain node; -1 when not known
  };

  void Process(const TExprNode& t);
  // Makes room for node n and notes what node n-1 is before a token lands;
  // `tokenPos` is where the token starts in the text (0: nowhere).
  TExprNode& NextNode(int32_t tokenPos);
  // NextNode, then the fields every token sets at node n; the rest are the
  // caller's to write.
  TExprNode& StoreHead(uint8_t kind, TExprOperType oper, uint8_t dataType, int32_t pos,
                       int32_t len);
  // Stores a token with the given fields and all others as InitNode leaves
  // them at node n, processes it and counts it: what Take does with a slot
  // holding such a token.
  void TakeFields(uint8_t kind, TExprOperType oper, uint8_t dataType, int32_t pos, int32_t len);
  // Everything after the copy: node n holds the token, `kind` and `oper` are
  // the token's own.
  void Link(uint8_t kind, TExprOperType oper);
  void GrowArray(int32_t tokenPos);
  void PushOperand(TOperandEntry entry);
  void SetTopOperand(TOperandEntry entry);
  void PushOper(TOperEntry entry);
  void PushOperator(TExprOperType cur, bool dropIfNoOperand);
  // Reduces what `cur` reduces; called with an operator waiting that it does.
  void Unwind(TExprOperType cur);
  void Close(TExprNode& opNode, int32_t index, bool hasX, TOperandEntry x);
  int32_t ChainEnd(int32_t first, int32_t tail) const;

  TExprNodes* FNodes = nullptr;
  // FNodes->data() and size(), kept while the array does not change size:
  // reading them through the vector after every byte stored costs a reload.
  TExprNode* FBase = nullptr;
  int32_t FSize = 0;
  int32_t FCapacity = 0;       // FNodes->capacity(), as far as an int32_t goes
  int32_t FTextLength = 0;     // of the text Parse reads; 0 while tokens come by hand
  int32_t FN = 1;              // where the next node is stored
  uint8_t FPrevKind = nkNone;  // node n-1 as it was before the current token
  TExprOperType FPrevOper = otNop;
  bool FKeep = false;  // the node at n stays in the array
  bool FDone = false;
  bool FEntry1Written = false;  // the root is made from operand entry 1
  bool FChainWalk = false;
  // Both stacks: storage that only grows; the live entries are 0..count-1.
  std::vector<TOperEntry> FOpers;
  int32_t FOperCount = 0;
  std::vector<TOperandEntry> FOperands;  // entries 1..FHeight are live
  int32_t FHeight = 0;
  TExprNode FSlots[2];
};

}  // namespace expr
