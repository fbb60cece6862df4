/*
 * Records each box, runs the test's hook, then answers from the front of the queue, or with
 * defaultAnswer once the queue is empty.
 */
#include "support/scripted_prompt.h"

QStringList ScriptedPrompt::texts() const
{
    QStringList result;
    for (const Box &box : boxes)
        result << box.text;
    return result;
}

bool ScriptedPrompt::show(const Box &box)
{
    boxes << box;
    if (whileShown)
        whileShown(box);
    return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
}
