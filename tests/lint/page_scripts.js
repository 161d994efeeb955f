// Lints the page scripts: each file by the rules of the config, and each against the others. They
// run as classic scripts in one global scope of the page, so a name that two of them declare at
// the top makes the later file fail to run (let, const, class) or replaces the earlier one's
// (function, var) without a word.
//   node page_scripts.js CONFIG FILE...
'use strict';

const fs = require('fs');
const path = require('path');
const espree = require('espree');
const { CLIEngine } = require('eslint');

function patternNames(pattern) {
  switch (pattern?.type) {
    case 'Identifier':
      return [pattern.name];
    case 'ObjectPattern':
      return pattern.properties.flatMap((property) => patternNames(property.value ?? property.argument));
    case 'ArrayPattern':
      return pattern.elements.flatMap(patternNames);
    case 'RestElement':
      return patternNames(pattern.argument);
    case 'AssignmentPattern':
      return patternNames(pattern.left);
    default:
      return [];
  }
}

// A file that does not parse declares nothing here: its own lint reports why.
function topLevelNames(file) {
  let program;
  try {
    program = espree.parse(fs.readFileSync(file, 'utf8'), { ecmaVersion: 2022, sourceType: 'script' });
  } catch {
    return [];
  }
  return program.body.flatMap((statement) => {
    if (statement.type === 'FunctionDeclaration' || statement.type === 'ClassDeclaration') {
      return [statement.id.name];
    }
    if (statement.type === 'VariableDeclaration') {
      return statement.declarations.flatMap((declaration) => patternNames(declaration.id));
    }
    return [];
  });
}

const [config, ...files] = process.argv.slice(2);
if (!config || files.length === 0) {
  console.error('usage: page_scripts.js CONFIG FILE...');
  process.exit(2);
}
const declaredBy = new Map(files.map((file) => [file, topLevelNames(file)]));

let errors = 0;
for (const file of files) {
  const others = new Map();
  for (const [other, names] of declaredBy) {
    if (other !== file) {
      names.forEach((name) => others.set(name, path.basename(other)));
    }
  }
  // The other files' names are the globals this one sees; the config's no-redeclare, with
  // builtinGlobals, reports a declaration of one of them.
  const engine = new CLIEngine({ useEslintrc: false, configFile: config, globals: [...others.keys()] });
  for (const result of engine.executeOnFiles([file]).results) {
    for (const message of result.messages) {
      let text = message.message;
      const name = /^'(.+)' is already defined as a built-in global variable\.$/.exec(text)?.[1];
      if (message.ruleId === 'no-redeclare' && others.has(name)) {
        text = `'${name}' is declared by ${others.get(name)} too: the page scripts share one global scope.`;
      }
      console.log(`${result.filePath}:${message.line}:${message.column}: ${text} [${message.ruleId ?? 'syntax'}]`);
      errors += message.severity === 2 ? 1 : 0;
    }
  }
}
console.log(`page scripts lint: ${files.length} files, ${errors} errors`);
process.exit(errors > 0 ? 1 : 0);
