// Parses each Oracle statement file with the PL/SQL grammar of the ANTLR grammars collection and prints
// every syntax error as "file:line:column: message". Exit code 1 when any file has an error.
// Usage: node check_plsql.js MODULES_DIR FILE...   (a FILE "-" reads "name<TAB>text" lines from stdin,
//                                                    with "\n" standing for line breaks)
//        node check_plsql.js MODULES_DIR --columns FILE   prints the result columns of the file's query, one a
//                                                    line, expanding "alias.*" from the inline views
'use strict';
const fs = require('fs');
const path = require('path');

const modules = process.argv[2];
const req = (p) => require(path.resolve(modules, 'node_modules', p));
const { CharStreams, CommonTokenStream } = req('antlr4ts');
const { PredictionMode } = req('antlr4ts/atn/PredictionMode');
const grammar = 'antlr4ts-sql/dist/src/grammar-output/plsql/';
const { PlSqlLexer } = req(grammar + 'PlSqlLexer');
const parserModule = req(grammar + 'PlSqlParser');
const { PlSqlParser } = parserModule;

// The grammar's keywords are upper case; the database is not case sensitive outside quotes and strings.
function upperOutsideQuotes(text) {
  let out = '';
  let quote = null;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (quote) {
      out += c;
      if (c === quote) quote = null;
    } else if (c === "'" || c === '"') {
      quote = c;
      out += c;
    } else if (c === '-' && text[i + 1] === '-') {
      const end = text.indexOf('\n', i);
      const stop = end < 0 ? text.length : end;
      out += text.slice(i, stop);
      i = stop - 1;
    } else {
      out += c.toUpperCase();
    }
  }
  return out;
}

function parse(name, text, errors) {
  const listener = {
    syntaxError(recognizer, offending, line, column, message) {
      // The grammar lists every token it would take; the start of the message says enough.
      const short = message.length > 160 ? message.slice(0, 160) + '…' : message;
      errors.push(`${name}:${line}:${column + 1}: ${short}`);
    },
  };
  const lexer = new PlSqlLexer(CharStreams.fromString(upperOutsideQuotes(text)));
  lexer.removeErrorListeners();
  lexer.addErrorListener(listener);
  const tokens = new CommonTokenStream(lexer);
  // The fast prediction first; only a text it cannot take is parsed again with full prediction, whose
  // errors are the ones reported.
  const fast = new PlSqlParser(tokens);
  fast.removeErrorListeners();
  let failed = false;
  fast.addErrorListener({ syntaxError() { failed = true; } });
  fast.interpreter.setPredictionMode(PredictionMode.SLL);
  const tree = fast.sql_script();
  if (!failed) return tree;
  tokens.seek(0);
  const parser = new PlSqlParser(tokens);
  parser.removeErrorListeners();
  parser.addErrorListener(listener);
  return parser.sql_script();
}

function check(name, text) {
  const errors = [];
  parse(name, text, errors);
  return errors;
}

// ---- result columns of a query ----
function descendants(ctx, type, stopAt) {
  const found = [];
  const walk = (node) => {
    if (!node || !node.children) return;
    for (const child of node.children) {
      if (child instanceof type) found.push(child);
      else if (!(stopAt && child instanceof stopAt)) walk(child);
    }
  };
  walk(ctx);
  return found;
}
const P = parserModule;

function columnsOfSelect(select) {
  const block = descendants(select, P.Query_blockContext)[0];
  return columnsOfBlock(block);
}

function columnsOfBlock(block) {
  // Inline views of this block's FROM clause by alias (not those nested in subqueries).
  const views = {};
  for (const aux of descendants(block.from_clause(), P.Table_ref_auxContext, P.Select_statementContext)) {
    const alias = aux.table_alias();
    const inner = descendants(aux, P.Select_statementContext)[0];
    if (alias && inner) views[alias.text.toUpperCase()] = inner;
  }
  const columns = [];
  for (const element of block.selected_list().select_list_elements()) {
    if (element.ASTERISK() && element.tableview_name()) {
      const view = views[element.tableview_name().text.toUpperCase()];
      if (!view) throw new Error(`no inline view for ${element.text}`);
      columns.push(...columnsOfSelect(view));
    } else if (element.column_alias()) {
      const alias = element.column_alias();
      columns.push((alias.identifier() || alias.quoted_string()).text.replace(/"/g, '').toUpperCase());
    } else {
      const name = element.text.split('.').pop();
      columns.push(name.replace(/"/g, '').toUpperCase());
    }
  }
  return columns;
}

if (process.argv[3] === '--columns') {
  const file = process.argv[4];
  const errors = [];
  const script = parse(path.basename(file), fs.readFileSync(file, 'utf8'), errors);
  if (errors.length) {
    for (const e of errors) console.error(e);
    process.exit(1);
  }
  const select = descendants(script, P.Select_statementContext)[0];
  for (const c of columnsOfSelect(select)) console.log(c);
  process.exit(0);
}

let failed = false;
const inputs = [];
for (const arg of process.argv.slice(3)) {
  if (arg === '-') {
    for (const line of fs.readFileSync(0, 'utf8').split('\n')) {
      const tab = line.indexOf('\t');
      if (tab > 0) inputs.push([line.slice(0, tab), line.slice(tab + 1).replace(/\\n/g, '\n')]);
    }
  } else {
    inputs.push([path.basename(arg), fs.readFileSync(arg, 'utf8')]);
  }
}
for (const [name, text] of inputs) {
  const errors = check(name, text);
  for (const e of errors) console.log(e);
  if (errors.length) failed = true;
  else console.log(`${name}: ok`);
}
process.exit(failed ? 1 : 0);
